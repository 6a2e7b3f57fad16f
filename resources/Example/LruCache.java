import java.util.LinkedHashMap;
import java.util.Map;

/** A least-recently-used cache on top of LinkedHashMap's access order. */
public class LruCache<K, V> extends LinkedHashMap<K, V> {
    private final int capacity;

//<-M-><-C->Access order</-C-><-T->Caching\</-T-><-H->The third argument true keeps entries in access order, oldest first.</-H-></-M->
    public LruCache(int capacity) {
        super(16, 0.75f, true);
        this.capacity = capacity;
    }

//<-M-><-C->-Eviction rule</-C-><-T->Caching\</-T-><-H->Called after every put: drops the eldest entry once the cache is full.</-H-></-M->
    @Override
    protected boolean removeEldestEntry(Map.Entry<K, V> eldest) {
        return size() > capacity;
    }
}
