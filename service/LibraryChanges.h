#pragma once
// Following changes that other programs make to the library (the window, a
// watch, another command): a cheap sign that something changed, then which
// files' markers did, without reading the markers themselves.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pinlore {

// A number that moves whenever another connection has committed a change to
// the open library since the last look (SQLite's data version; our own
// connection's commits leave it). Fails with EDatabaseError.
std::int64_t LibraryDataVersion();

// What the library holds of one file's markers: their number and a digest of
// their texts (title, type path, hint), the same for the same markers in any
// order.
struct TMarkerFileDigest {
    std::int64_t Markers = 0;
    std::int64_t Digest = 0;
    bool operator==(const TMarkerFileDigest&) const = default;
};
// Cheap marks of the library's markers, to tell which files' markers changed
// without reading the marker table: the highest marker id (ids are never
// given twice, so rows stored since have higher ones), the number of
// markers, and the library's stamp of each file (FileStat), which its
// triggers reset whenever a file's rows change.
struct TLibraryMarks {
    std::int64_t MaxMarkerId = 0;
    std::int64_t Markers = 0;
    bool HasStamps = false;  // a library without the stamp table has none
    std::unordered_map<std::string, std::string> Stamps;
};
TLibraryMarks ReadLibraryMarks();
// The files of the markers stored with an id above id.
std::vector<std::string> FilesOfMarkersAfter(std::int64_t id);
// The files whose stamps differ between two reads (one side may lack them).
std::vector<std::string> FilesStampedDifferently(const TLibraryMarks& before, const TLibraryMarks& now);

// One marker's share of its file's digest, for a caller that reads the
// markers anyway and keeps the digest along.
std::uint32_t MarkerRowDigest(std::string_view title, std::string_view typePath, std::string_view hint);
// Every file that owns markers, by its stored path. One pass over the marker
// table, no text copied out of it. Fails with EDatabaseError.
std::unordered_map<std::string, TMarkerFileDigest> MarkerFileDigests();

}  // namespace pinlore
