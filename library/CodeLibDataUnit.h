#pragma once
// The four records of the marker library and the factory that stores them in
// its tables.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library/DataFactory.h"
#include "markers/MarkerValues.h"
#include "markers/SourceFileOperation.h"

namespace pinlore {

// Table and column names of the library, exactly as the library file has them.
namespace lib {
inline constexpr const char* kMarkerTable = "代码信息表";
inline constexpr const char* kMarkerId = "代码编号";
inline constexpr const char* kMarkerTitle = "代码名称";
inline constexpr const char* kMarkerHint = "详细说明";
inline constexpr const char* kTypePath = "类型路径";
inline constexpr const char* kOwnerFile = "所属文件";
inline constexpr const char* kFileExt = "文件扩展名";

inline constexpr const char* kTypeTable = "代码类型表";
inline constexpr const char* kTypeId = "类型编号";

inline constexpr const char* kFileTable = "待整理文件表";
inline constexpr const char* kPathId = "路径编号";
inline constexpr const char* kFullPath = "完整路径";
inline constexpr const char* kIsRead = "是否已读";

inline constexpr const char* kSearchPathTable = "搜索路径表";
}  // namespace lib

// Pairs of type path and file extension.
using TTypePairs = std::vector<std::pair<std::string, std::string>>;

// A marker: one marker line of a source file, and one row of the marker table.
class TCodeInfoObj final : public TDataObj, public TMarkerValues {
public:
    static const TDataObjClass ClassRef;

    explicit TCodeInfoObj(const std::string& id = {}, TDataFactory* factory = nullptr);

    // Where the caller found the marker's line (1-based), when it knows:
    // a command acts on that line when it still holds the marker. Not stored.
    int LineHint = 0;

    const TDataObjClass& Class() const override { return ClassRef; }
    bool LoadFromDataSet(const TDataSet& data) override;
    bool AppendToDataSet(TDataSet& data) override;
};

class TCodeTypeObj final : public TDataObj {
public:
    static const TDataObjClass ClassRef;

    explicit TCodeTypeObj(const std::string& id = {}, TDataFactory* factory = nullptr);

    std::string TypePath;
    std::string FileExt;

    const TDataObjClass& Class() const override { return ClassRef; }
    bool LoadFromDataSet(const TDataSet& data) override;
    bool AppendToDataSet(TDataSet& data) override;
};

class TFileInfoObj final : public TDataObj {
public:
    static const TDataObjClass ClassRef;

    explicit TFileInfoObj(const std::string& id = {}, TDataFactory* factory = nullptr);

    std::string FullPath;
    bool IsRead = false;

    const TDataObjClass& Class() const override { return ClassRef; }
    bool LoadFromDataSet(const TDataSet& data) override;
    bool AppendToDataSet(TDataSet& data) override;
};

class TSearchPathObj final : public TDataObj {
public:
    static const TDataObjClass ClassRef;

    explicit TSearchPathObj(const std::string& id = {}, TDataFactory* factory = nullptr);

    std::string FullPath;

    const TDataObjClass& Class() const override { return ClassRef; }
    bool LoadFromDataSet(const TDataSet& data) override;
    bool AppendToDataSet(TDataSet& data) override;
};

class TCodeLibDataFactory final : public TDataFactory {
public:
    using TDataFactory::TDataFactory;

    bool Execute(TDataObj& record, TDataOperation operation) override;
    void GetTableInfo(const TDataObjClass& cls, TDataObjTableInfo& info) override;

    bool ClearTable(const std::string& tableName);
    bool ClearMarkers();
    bool ClearTypes();
    bool ClearFiles();
    // Markers, types and files; search paths stay. All or nothing.
    bool ClearLibrary();
    // The type table from the markers' distinct type paths and extensions,
    // in one transaction: on failure the table stays as it was. When neither
    // the markers nor the type table changed since the last rebuild, the
    // table is left as it is (it holds those rows already).
    bool RebuildTypeTable();
    // The same, told the markers' distinct pairs of type path and extension
    // in the order of their first marker's id, as a writer of all the rows
    // above fromId knows them: used only when no marker at or below fromId
    // is left, which it checks; otherwise the table is built as above.
    bool RebuildTypeTable(const TTypePairs& pairs, std::int64_t fromId);

private:
    bool RebuildTypes(const TTypePairs* pairs, std::int64_t fromId);
    // Runs work in a write transaction of its own (unless one is open):
    // committed when it returns true, rolled back otherwise. Failures are
    // reported.
    bool InOneTransaction(const std::function<bool()>& work);
};

// The markers of a file (ListMarkerValuesOfFile) as new records (no Id, no
// factory), in line order.
std::unique_ptr<TDataObjList> ListMarkersOfFile(const std::string& fileName, bool& isRead,
                                                const TTextSourceFileOperation::TListOptions& options = {});

}  // namespace pinlore
