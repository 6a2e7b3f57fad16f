/*
 * Turns separated paths into nodes of QTreeWidget trees and of the type combo's
 * QStandardItemModel, and turns nodes back into paths. ReadPath cuts a path into parts, which are
 * walked from the top. Each part is either found among the current node's children by SameText
 * under the given rules or created. TNodeIndex, used by FillTypeTree, answers each part from a
 * hash keyed by parent and folded text instead of scanning. Sorting takes the children off a
 * level, orders them with one shared collator and puts them back, with ties broken by character
 * codes. The fills suspend repainting while they build, and the type tree fill also blocks its
 * signals.
 */
#include "ui/widgets/TreeUtils.h"

#include <QCollator>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>
#include <optional>

#include "library/CodeLibDataUnit.h"
#include "service/LibraryQueries.h"
#include "service/Progress.h"
#include "service/uPublicUnit.h"
#include "ui/widgets/FileTreeModel.h"
#include "ui/widgets/RecordItem.h"
#include "ui/widgets/TreeComboBox.h"
#include "ui/widgets/PublicUi.h"

namespace pinlore {

namespace {

// The user's collation; the C locale has none, so it gets the common
// (English) one rather than the order of character codes.
QLocale CollationLocale() {
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

const QCollator& SortCollator() {
    // Built once, on first use, and shared by every sort; case sensitivity makes letter case part
    // of the collator's comparison.
    static const QCollator collator = [] {
        QCollator c(CollationLocale());
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

// Blanks and control characters off both ends.
QString TrimControls(const QString& text) {
    // Every code unit at or below 0x20 counts, so space, tab, newline and the other C0 controls
    // go, while other blanks such as U+00A0 stay. Example: a tab, a space, 'Lexer' and a newline
    // give 'Lexer'; an all-blank text gives an empty one.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20) ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20) --end;
    return text.mid(begin, end - begin);
}

// The form of a node's text under which equal texts meet: the text itself
// where letter case counts, else its canonical composition case-folded.
QString NodeKey(const QString& text, Qt::CaseSensitivity cs) {
    // Example: 'Parser' and 'PARSER' both give 'parser'; composing first lets a decomposed
    // accented letter meet its precomposed form.
    if (cs == Qt::CaseSensitive) return text;
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

bool SameText(const QString& a, const QString& b, Qt::CaseSensitivity cs) {
    if (cs == Qt::CaseSensitive) return a == b;
    // The plain case-insensitive compare is tried first; the folded keys also match texts that
    // differ only in composition.
    return a.compare(b, Qt::CaseInsensitive) == 0 || NodeKey(a, cs) == NodeKey(b, cs);
}

bool TextLess(const QString& a, const QString& b) {
    const int c = SortCollator().compare(a, b);
    // A collator tie falls back to QString's character-code order, so two distinct texts never
    // compare equal; only identical texts keep their input order, through the stable sort.
    return c != 0 ? c < 0 : a < b;
}

// Sorts by text in the collation order (ties by code points), stable; long
// levels compare precomputed collation keys.
template <class T, class TextOf>
void SortByText(QList<T>& items, TextOf textOf) {
    // Below 64 items every comparison calls the collator directly; from 64 on, each text gets its
    // sort key once, and comparisons then use the keys.
    if (items.size() < 2) return;
    if (items.size() < 64) {
        std::stable_sort(items.begin(), items.end(),
                         [&](const T& a, const T& b) { return TextLess(textOf(a), textOf(b)); });
        return;
    }
    struct Entry {
        QCollatorSortKey Key;
        QString Text;
        T Item;
    };
    // Each entry keeps its text beside its key so that key ties fall back to character-code order
    // as in TextLess, and both branches give the same order.
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(items.size()));
    for (const T& item : items) {
        const QString text = textOf(item);
        entries.push_back({SortCollator().sortKey(text), text, item});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int c = a.Key.compare(b.Key);
        return c != 0 ? c < 0 : a.Text < b.Text;
    });
    // Items are copied into the entries and back; the callers sort item pointers, rows of item
    // pointers and int indexes.
    for (qsizetype i = 0; i < items.size(); ++i) items[i] = entries[static_cast<std::size_t>(i)].Item;
}

// Suspends repainting for a fill and resumes it however the fill ends.
class TUpdateSuspension {
public:
    // Keeping the earlier state means a widget already frozen by its caller is not switched back
    // on when this suspension ends.
    explicit TUpdateSuspension(QWidget* w) : W_(w), Was_(w->updatesEnabled()) { W_->setUpdatesEnabled(false); }
    ~TUpdateSuspension() { W_->setUpdatesEnabled(Was_); }

private:
    QWidget* W_;
    bool Was_;
};

QString FromStd(const std::string& s) { return QString::fromStdString(s); }

// The nodes of a tree by parent and text, for fills that add many paths: a
// lookup in place of a scan of the parent's children for every part. Texts
// that compare ignoring letter case are kept case folded.
class TNodeIndex {
public:
    // The index starts from the nodes already in the tree, walked depth first, so paths added
    // later reuse them instead of adding twins.
    TNodeIndex(QTreeWidget* tree, const TPathRules& rules) : Tree_(tree), Rules_(rules) {
        std::function<void(QTreeWidgetItem*)> add = [&](QTreeWidgetItem* node) {
            const std::pair<QTreeWidgetItem*, QString> key{node->parent(), Key(node->text(0))};
            if (!Nodes_.contains(key)) Nodes_.insert(key, node);  // the first of a text wins, as in a scan
            for (int i = 0; i < node->childCount(); ++i) add(node->child(i));
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i) add(tree->topLevelItem(i));
    }

    // As AddNodePath.
    QTreeWidgetItem* AddPath(const QString& path) {
        QTreeWidgetItem* node = nullptr;
        const QStringList parts = ReadPath(TrimControls(path), Rules_.Separator);
        for (const QString& part : parts) {
            // For an unknown key, operator[] inserts a null slot, and filling the reference
            // records the new node, so one hash access both finds and stores. Top-level parts have
            // a null parent in the key. Example: 'Parser\Lexer' looks up (null, 'parser') and then
            // (the Parser node, 'lexer').
            QTreeWidgetItem*& slot = Nodes_[{node, Key(part)}];
            if (!slot) {
                // The node keeps the part's own spelling; only the key is folded, so the first
                // spelling added is the one shown.
                slot = new QTreeWidgetItem(QStringList{part});
                if (node)
                    node->addChild(slot);
                else
                    Tree_->addTopLevelItem(slot);
            }
            node = slot;
        }
        return node;
    }

private:
    QString Key(const QString& text) const { return NodeKey(text, Rules_.Case); }

    QTreeWidget* Tree_;
    TPathRules Rules_;
    QHash<std::pair<QTreeWidgetItem*, QString>, QTreeWidgetItem*> Nodes_;
};

// Chooses each node's picture while it is drawn, from the rule, so pictures follow selection and
// child count without being stored on the items.
class TTreeImageDelegate : public QStyledItemDelegate {
public:
    TTreeImageDelegate(const TImageList& images, TImageRule rule, QObject* parent)
        : QStyledItemDelegate(parent), Images_(images), Rule_(std::move(rule)) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool selected = option->state & QStyle::State_Selected;
        // The data value comes from Qt::UserRole of the drawn column, which SetNodeData writes for
        // column 0; a node without one reads as 0.
        const int image = Rule_(index.model()->hasChildren(index), index.data(Qt::UserRole).toInt(), selected);
        const QIcon icon = Images_.Icon(image);
        // When the list has no picture for that index, the option stays as the base delegate set
        // it.
        if (icon.isNull()) return;
        option->icon = icon;
        option->decorationSize = QSize(Images_.Size(), Images_.Size());
        option->features |= QStyleOptionViewItem::HasDecoration;
    }

private:
    TImageList Images_;
    TImageRule Rule_;
};

}  // namespace

// A null node reads as 0, the same as fndFolder.
int NodeData(const QTreeWidgetItem* node) { return node ? node->data(0, Qt::UserRole).toInt() : 0; }
void SetNodeData(QTreeWidgetItem* node, int value) { node->setData(0, Qt::UserRole, value); }

// Builds from the node upward, prefixing each ancestor's text. Example with '/': c.txt under home
// under x gives 'x/home/c.txt/'. The trailing separator is added even for a top-level node.
QString NodePath(const QTreeWidgetItem* node, QChar separator) {
    if (!node) return {};
    QString path = node->text(0);
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent()) path = p->text(0) + separator + path;
    return path + separator;
}

QString ComboNodePath(const QStandardItem* node, QChar separator) {
    if (!node) return {};
    QString path = node->text();
    for (const QStandardItem* p = node->parent(); p; p = p->parent()) path = p->text() + separator + path;
    return path;
}

// Example: the nodes home, u and a.c give 'home/u/a.c/', which is chopped to 'home/u/a.c' and then
// prefixed with '/'.
QString FileNodePath(const QTreeWidgetItem* node) {
    if (!node) return {};
    QString path = NodePath(node, QLatin1Char('/'));
    path.chop(1);
    return QLatin1Char('/') + path;
}

// Empty inner parts are kept. With '/': 'a//b' gives 'a', '', 'b'; '/' alone gives no parts; '//a'
// gives '' and 'a', since only one separator is dropped at each end.
QStringList ReadPath(const QString& path, QChar separator) {
    QString p = path;
    if (p.endsWith(separator)) p.chop(1);
    if (p.isEmpty()) return {};
    if (p.startsWith(separator)) p.remove(0, 1);
    return p.split(separator);
}

QTreeWidgetItem* FindChildNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text,
                               const TPathRules& rules) {
    // A null parent means the tree's top level. The first matching child wins, so a later
    // duplicate is never returned by this search.
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* node = parent ? parent->child(i) : tree->topLevelItem(i);
        if (SameText(node->text(0), text, rules.Case)) return node;
    }
    return nullptr;
}

QTreeWidgetItem* FindOrAddChildNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text,
                                    const TPathRules& rules) {
    if (QTreeWidgetItem* found = FindChildNode(tree, parent, text, rules)) return found;
    // The new node takes the text as given, without trimming; AddNodePath trims only the whole
    // path.
    auto* node = new QTreeWidgetItem(QStringList{text});
    if (parent)
        parent->addChild(node);
    else
        tree->addTopLevelItem(node);
    return node;
}

// An empty path has no parts and gives null, as does the first part that has no matching child.
QTreeWidgetItem* FindNodeByPath(QTreeWidget* tree, const QString& path, const TPathRules& rules) {
    QTreeWidgetItem* node = nullptr;
    const QStringList parts = ReadPath(path, rules.Separator);
    for (const QString& part : parts) {
        node = FindChildNode(tree, node, part, rules);
        if (!node) return nullptr;
    }
    return node;
}

bool SelectNodeByPath(QTreeWidget* tree, const QString& path, bool fireChange, const TPathRules& rules) {
    QTreeWidgetItem* node = FindNodeByPath(tree, path, rules);
    if (!node) return false;
    // Without fireChange, every signal of the tree is blocked for the call, not only the selection
    // ones; the scroll below happens in both cases.
    if (fireChange) {
        tree->setCurrentItem(node);
    } else {
        const QSignalBlocker silent(tree);
        tree->setCurrentItem(node);
    }
    tree->scrollToItem(node);
    return true;
}

// The rules are not used here: matching is left to the model's IndexOfPath. A view whose model is
// not a TFileTreeModel finds nothing.
QModelIndex FindNodeByPath(QTreeView* fileTree, const QString& path, const TPathRules&) {
    auto* model = fileTree ? qobject_cast<TFileTreeModel*>(fileTree->model()) : nullptr;
    return model ? model->IndexOfPath(path) : QModelIndex();
}

bool SelectNodeByPath(QTreeView* fileTree, const QString& path, bool fireChange, const TPathRules& rules) {
    const QModelIndex node = FindNodeByPath(fileTree, path, rules);
    if (!node.isValid()) return false;
    {
        // The blocker sits on the selection model, which emits the current and selection changes,
        // and it ends with the inner block, before the scroll.
        std::optional<QSignalBlocker> silent;
        if (!fireChange) silent.emplace(fileTree->selectionModel());
        fileTree->setCurrentIndex(node);
    }
    if (!fireChange) fileTree->viewport()->update();  // the view missed the change
    fileTree->scrollTo(node);
    return true;
}

bool NodeAtPoint(QTreeWidget* tree, const QPoint& point, QTreeWidgetItem*& node) {
    node = tree->itemAt(point);
    return node != nullptr;
}

QTreeWidgetItem* AddNodePath(QTreeWidget* tree, const QString& path, const TPathRules& rules) {
    QTreeWidgetItem* node = nullptr;
    const QStringList parts = ReadPath(TrimControls(path), rules.Separator);
    // Example: ' Parser\Lexer ' is trimmed and cut into 'Parser' and 'Lexer', each found or added
    // under the last; a later 'PARSER\lexer' returns the same node under kTypePathRules.
    for (const QString& part : parts) node = FindOrAddChildNode(tree, node, part, rules);
    return node;
}

QStandardItem* FindComboChildNode(QStandardItemModel* tree, QStandardItem* parent, const QString& text) {
    // A parent whose own text equals the wanted text counts as the match itself. Matching is
    // exact, letter case included.
    if (parent && parent->text() == text) return parent;
    QStandardItem* level = parent ? parent : tree->invisibleRootItem();
    for (int i = 0; i < level->rowCount(); ++i)
        if (level->child(i)->text() == text) return level->child(i);
    return nullptr;
}

QStandardItem* FindOrAddComboChildNode(QStandardItemModel* tree, QStandardItem* parent, const QString& text) {
    if (QStandardItem* found = FindComboChildNode(tree, parent, text)) return found;
    auto* node = new QStandardItem(text);
    node->setEditable(false);
    (parent ? parent : tree->invisibleRootItem())->appendRow(node);
    return node;
}

QStandardItem* AddComboNodePath(QStandardItemModel* tree, const QString& path) {
    QStandardItem* node = nullptr;
    // Always '\' and exact matching. Example: 'A\A' makes a single node A, since the second part
    // matches its parent; 'Parser' and 'parser' become two nodes, where the type tree would fold
    // them into one.
    const QStringList parts = ReadPath(TrimControls(path), QLatin1Char('\\'));
    for (const QString& part : parts) node = FindOrAddComboChildNode(tree, node, part);
    return node;
}

// The children are taken off and re-added in sorted order. The items are not deleted, so pointers
// held elsewhere stay valid; expansion is lost, and SortTree restores it.
void SortLevel(QTreeWidget* tree, QTreeWidgetItem* parent) {
    QList<QTreeWidgetItem*> nodes;
    if (parent) {
        nodes = parent->takeChildren();
    } else {
        while (tree->topLevelItemCount() > 0) nodes << tree->takeTopLevelItem(tree->topLevelItemCount() - 1);
        std::reverse(nodes.begin(), nodes.end());
    }
    SortByText(nodes, [](const QTreeWidgetItem* n) { return n->text(0); });
    if (parent)
        parent->addChildren(nodes);
    else
        tree->addTopLevelItems(nodes);
}

void SortTree(QTreeWidget* tree) {
    // Expansion and the current node are kept across the re-insertion,
    // without change notifications.
    const QSignalBlocker silent(tree);
    // This pointer survives the re-insertion because taking items off does not delete them.
    QTreeWidgetItem* current = tree->currentItem();
    QList<QTreeWidgetItem*> expanded;
    std::function<void(QTreeWidgetItem*)> collect = [&](QTreeWidgetItem* n) {
        if (n->isExpanded()) expanded << n;
        for (int i = 0; i < n->childCount(); ++i) collect(n->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) collect(tree->topLevelItem(i));
    // Each level is sorted before its children are visited, and every node's subtree moves with
    // it.
    std::function<void(QTreeWidgetItem*)> sortBelow = [&](QTreeWidgetItem* n) {
        SortLevel(tree, n);
        for (int i = 0; i < n->childCount(); ++i) sortBelow(n->child(i));
    };
    SortLevel(tree, nullptr);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) sortBelow(tree->topLevelItem(i));
    // Expansion is restored only once every level is back, from the list gathered before any node
    // moved.
    for (QTreeWidgetItem* n : expanded) n->setExpanded(true);
    if (current) tree->setCurrentItem(current);
}

// Whole rows are moved, so any further columns stay with their first item, whose text is the sort
// key. Taking row 0 each time keeps the input order for the stable sort.
void SortComboTree(QStandardItemModel* tree) {
    std::function<void(QStandardItem*)> sortBelow = [&](QStandardItem* level) {
        QList<QList<QStandardItem*>> rows;
        while (level->rowCount() > 0) rows << level->takeRow(0);
        SortByText(rows, [](const QList<QStandardItem*>& row) { return row.first()->text(); });
        for (const auto& row : rows) level->appendRow(row);
        for (int i = 0; i < level->rowCount(); ++i) sortBelow(level->child(i));
    };
    sortBelow(tree->invisibleRootItem());
}

// Indexes are sorted rather than names, so callers can reorder parallel data. Example: 'beta' and
// 'alpha' give {1, 0}.
std::vector<int> NameOrder(const QStringList& names) {
    QList<int> order;
    order.reserve(names.size());
    for (int i = 0; i < names.size(); ++i) order << i;
    SortByText(order, [&](int i) { return names[i]; });
    return {order.begin(), order.end()};
}

// The new delegate is parented to the tree and goes with it. deleteLater defers deleting an old
// delegate the tree owned until the event loop; a delegate owned elsewhere is left alone.
void SetTreeImages(QTreeWidget* tree, const TImageList& images, TImageRule rule) {
    QAbstractItemDelegate* old = tree->itemDelegate();
    tree->setItemDelegate(new TTreeImageDelegate(images, std::move(rule), tree));
    tree->setIconSize(QSize(images.Size(), images.Size()));
    if (old && old->parent() == tree) old->deleteLater();
}

void PrepareTypeTree(QTreeWidget* tree) {
    // The rule below ignores the data value, so pictures depend only on children and selection,
    // and a group with no children looks like a type.
    tree->clear();
    // A group shows image 0, a type 1, and 2 while selected.
    SetTreeImages(tree, UiParts().ImgListTree,
                  [](bool hasChildren, int, bool selected) { return hasChildren ? 0 : (selected ? 2 : 1); });
}

void FillTypeTree(QTreeWidget* tree) {
    // Nodes coming and going during a fill do not count as the user's choice.
    const QSignalBlocker silent(tree);
    // Destructors run in reverse order, so repainting resumes, after the sort, before the signals
    // are unblocked.
    const TUpdateSuspension suspended(tree);
    // The index takes in the nodes the tree already holds and folds letter case as kTypePathRules
    // asks.
    TNodeIndex index(tree, kTypePathRules);
    for (const std::string& line : LoadCustomTypes()) index.AddPath(FromStd(line));
    // The custom types are counted as step 20; each loaded type then reports 20 plus its index.
    ProgressStep(20);
    LibraryFactory().RebuildTypeTable();
    std::unique_ptr<TDataObjList> types = LoadList(TCodeTypeObj::ClassRef);
    for (int i = 0; i < types->Count(); ++i) {
        index.AddPath(FromStd(types->ItemAs<TCodeTypeObj>(i)->TypePath));
        // Each record is destroyed as soon as its path has been added, leaving an empty slot in
        // the list.
        types->Items[static_cast<std::size_t>(i)].reset();
        ProgressStep(20 + i);
    }
    // SortTree blocks the signals again itself, on top of the blocker above.
    SortTree(tree);
}

void FillTypeCombo(TTreeComboBox* combo) {
    const TUpdateSuspension suspended(combo);
    QStandardItemModel* tree = combo->Model();
    tree->clear();
    // '<All>' is the first node added, but it is then sorted with the others like any text.
    FindOrAddComboChildNode(tree, nullptr, QStringLiteral("<All>"));
    for (const std::string& line : LoadCustomTypes()) AddComboNodePath(tree, FromStd(line));
    std::unique_ptr<TDataObjList> types = LoadList(TCodeTypeObj::ClassRef);
    for (int i = 0; i < types->Count(); ++i) AddComboNodePath(tree, FromStd(types->ItemAs<TCodeTypeObj>(i)->TypePath));
    SortComboTree(tree);
}

void FillTreeWithMarkers(QTreeWidget* tree, std::unique_ptr<TDataObjList> markers) {
    const TUpdateSuspension suspended(tree);
    for (std::unique_ptr<TDataObj>& record : markers->Release()) {
        auto* marker = dynamic_cast<TCodeInfoObj*>(record.get());
        if (!marker) continue;
        // The type path goes through the type tree's rules, so markers of 'A\B' and 'a\b' share
        // one type node; a marker with an empty type path goes to the top level.
        QTreeWidgetItem* typeNode = AddNodePath(tree, FromStd(marker->TypePath));
        // The marker pointer stays valid after the move, because moving the unique_ptr does not
        // move the record; the item now owns it.
        auto* node = new TRecordItem(std::move(record));
        node->setText(0, FromStd(marker->Title));
        if (typeNode)
            typeNode->addChild(node);
        else
            tree->addTopLevelItem(node);
    }
}

// The tree is not cleared here; the favourites are added to whatever it already holds.
void FillFavouritesTree(QTreeWidget* tree) { FillTreeWithMarkers(tree, LoadFavourites()); }

// These are the same settings TTreeComboBox applies to its drop-down view.
void ShowLongNames(QTreeView* tree) {
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->setTextElideMode(Qt::ElideNone);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

}  // namespace pinlore
