// Saving and loading the project file (.zorpa): one indented JSON object.
#include <exception>
#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUndoStack>
#include <Standard_Failure.hxx>

#include "cam/model/toollibrary.h"
#include "document/brepdata.h"
#include "document/document.h"
#include "document/jsonvalues.h"
#include "document/levelsmanager.h"
#include "document/operationparameters.h"
#include "document/operationrecords.h"
#include "document/projectfiletext.h"
#include "document/projectvalidation.h"
#include "document/solidreferences.h"
#include "document/stockrecord.h"
#include "document/transformregeneration.h"

namespace core {

namespace {

using L = QLatin1String;

// Compares two paths as cleaned absolute text, so "a/../b.zorpa" and "b.zorpa" match from the same
// working directory. Nothing is looked up on disk, so it also works for a path that does not exist
// yet. saveToFile uses it to tell whether a save goes back over the file that was loaded.
bool samePath(const QString& a, const QString& b)
{
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    const QString ca = QDir::cleanPath(QFileInfo(a).absoluteFilePath());
    const QString cb = QDir::cleanPath(QFileInfo(b).absoluteFilePath());
    return ca.compare(cb, cs) == 0;
}

// Copies the old-format file beside itself under the first free name.
bool backupOldFormat(const QString& path)
{
    // For "part.zorpa" the candidates are "part.zorpa.pre-v1.bak", then "part.zorpa.pre-v1.bak.2",
    // ".3" and so on, so an earlier backup is never replaced. The numbering starts at 2 because
    // the bare name counts as the first.
    const QString base = path + QStringLiteral(".pre-v1.bak");
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = base + QLatin1Char('.') + QString::number(n);
    // QFile::copy refuses to overwrite an existing target, so a name taken since the loop ended
    // makes this return false, and the caller then gives up the save.
    return QFile::copy(path, candidate);
}

QJsonArray intArray(const std::vector<int>& values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return a;
}

// The workpiece record with its solid indices renumbered for the written
// "solids" array.
std::vector<int> intList(const QJsonValue& value)
{
    std::vector<int> values;
    // An element that is not a usable integer becomes -1 instead of being dropped, so the result
    // has as many entries as the array.
    for (const QJsonValue& v : value.toArray())
        values.push_back(json::integer(v, -1));
    return values;
}

// `map` is indexed by a solid's position in the document and gives its position in the written
// "solids" array, or -1 for a body that was left out. The record is taken by value, so the
// caller's object stays as it was.
QJsonObject remappedWorkpiece(QJsonObject record, const std::vector<int>& map)
{
    const std::vector<int> part = remapSolidIndices(intList(record.value(L("partSolidIndices"))), map);
    const std::vector<int> check = remapSolidIndices(intList(record.value(L("checkSolidIndices"))), map);
    record.insert(L("partSolidIndices"), intArray(part));
    // The single index repeats the first entry of the list, or -1 when no part is left, so the two
    // keys of the record cannot disagree.
    record.insert(L("partSolidIndex"), part.empty() ? -1 : part.front());
    record.insert(L("checkSolidIndices"), intArray(check));
    const int blank = json::integer(record, L("blankSolidIndex"), -1);
    // A negative blank index means no solid is chosen. It is passed on unchanged because it is no
    // position in `map`.
    record.insert(L("blankSolidIndex"), blank < 0 ? blank : remapSolidIndex(blank, map));
    return record;
}

// A plain copy of one level, held until loadFromFile may touch the shared levels manager.
struct LevelRecord {
    int id;
    std::string name;
    bool visible;
};

// A project read completely before it replaces the open one.
struct LoadedProject {
    // 0 stands for a file without "projectFormatVersion". loadFromFile hands it to
    // m_loadedFormatVersion, where a value of 0 or less makes the next save over the same file
    // take a backup first.
    int version = 0;
    QJsonObject sheetDetails;
    std::vector<LevelRecord> levels;
    // Tells a missing key from a stored value. Without the key loadFromFile does not set an active
    // level at all.
    bool hasActiveLevel = false;
    int activeLevel = 1; // as stored; it may name no level
    std::vector<geom::Entity> entities;
    int damagedEntities = 0;
    std::vector<ImportedSolidBody> solids;
    cam::Stock stock = cam::storedStockDefaults(); // a file without a stock record
    std::vector<std::shared_ptr<cam::Operation>> operations;
    std::vector<std::shared_ptr<cam::Tool>> tools;
    cam::WorkpieceManager workpiece;
};

void readLevels(const QJsonObject& root, LoadedProject& project)
{
    // Built on a private manager with the same rules as the shared one.
    geom::LevelsManager levels;
    // loadFromFile repeats the same three calls in the same order on the shared manager, so what
    // is accepted here is what the open project gets. A change to one loop belongs in the other
    // too.
    for (const QJsonValue& value : root.value(L("levels")).toArray()) {
        const QJsonObject level = value.toObject();
        const int id = json::integer(level, L("id"));
        const std::string name = json::string(level, L("name")).toStdString();
        levels.addLevel(id, name);
        levels.setLevelVisible(id, json::boolean(level, L("visible")));
        levels.renameLevel(id, name);
    }
    for (const geom::Level& level : levels.getLevels())
        project.levels.push_back(LevelRecord{level.id, level.name, level.visible});
    project.hasActiveLevel = root.contains(L("activeLevel"));
    project.activeLevel = json::integer(root, L("activeLevel"));
}

// Needs p.solids and p.stock to be filled already. The record holds only indices into the solids,
// so after fromJson the part, the blank and the check solids are bound to their shapes one after
// the other. An index outside the solids read is ignored rather than failing the load.
void readWorkpiece(const QJsonObject& root, LoadedProject& p)
{
    const std::vector<ImportedSolidBody>& solids = p.solids;
    const int count = static_cast<int>(solids.size());
    auto inRange = [count](int index) { return index >= 0 && index < count; };
    cam::WorkpieceManager& wp = p.workpiece;

    if (!root.contains(L("workpiece"))) {
        // Older files: the first solid is the part, with a stock fitted round it.
        wp.setStock(p.stock);
        if (!solids.empty())
            wp.setPartShape(solids.front().shape, 0, QString::fromStdString(solids.front().name));
        return;
    }

    const QJsonObject record = json::object(root, L("workpiece"));
    // A workpiece record without a stock of its own keeps the stock files
    // always meant by that.
    wp.getStock() = cam::storedStockDefaults();
    wp.fromJson(record);
    // This is a copy, put back with setStock once the part is bound, so that the stored stock
    // stands whatever binding the part does to the workpiece's own.
    cam::Stock stock = wp.getStock();
    // The workpiece's stock record carries no solid choice of its own.
    if (!json::object(record, L("stock")).contains(L("solidLevelId")))
        stock.solidLevelId = p.stock.solidLevelId;

    std::vector<TopoDS_Shape> shapes;
    std::vector<int> indices;
    QList<QString> names;
    // The three lists grow together, so entry n of each describes the same solid. With three
    // solids, stored indices {0, 5} leave only {0}.
    for (int index : wp.getPartSolidIndices()) {
        if (!inRange(index))
            continue;
        shapes.push_back(solids[index].shape);
        indices.push_back(index);
        names.push_back(QString::fromStdString(solids[index].name));
    }
    // When the list yields nothing usable, the single part index is tried instead, which covers a
    // record that has only that key.
    if (!indices.empty())
        wp.setPartShapes(shapes, indices, names);
    else if (inRange(wp.getPartSolidIndex()))
        wp.setPartShape(solids[wp.getPartSolidIndex()].shape, wp.getPartSolidIndex(),
                        QString::fromStdString(solids[wp.getPartSolidIndex()].name));
    // A project saved without a part stays without one.

    const int blankIndex = wp.getBlankSolidIndex();
    // The blank index was read before this call and the solid is bound after it, so neither step
    // depends on what setStock does to an earlier blank.
    wp.setStock(stock);
    // Bind the solid blank now, so that generating right after opening cuts
    // from it rather than from a box.
    if (stock.method == 3 && inRange(blankIndex)) {
        wp.setBlankSolid(solids[blankIndex].shape, blankIndex);
        // The stored choice is written once more after setBlankSolid, so it holds even if that
        // call changes the stock.
        wp.getStock().solidLevelId = stock.solidLevelId;
    }

    // The indices are copied before clearCheckShapes, because the loop below still needs them when
    // the workpiece's own list has been emptied.
    const std::vector<int> checks = wp.getCheckSolidIndices();
    wp.clearCheckShapes();
    for (int index : checks) {
        if (inRange(index))
            wp.addCheckShape(solids[index].shape, index);
    }
}

// Builds the whole project apart from the open one. The order matters: the workpiece needs the
// solids and the stock, the operations need both solids and workpiece, and the contour signatures
// need operations, tools and check shapes. `shapes` holds the shape of each "solids" element by
// position, and the toolpaths in `values` are used up. Exceptions are left to loadFromFile, which
// has not touched the open project by then.
LoadedProject readProject(const QJsonObject& root, ProjectFileValues& values, const std::vector<TopoDS_Shape>& shapes)
{
    LoadedProject p;
    p.version = root.contains(L("projectFormatVersion")) ? json::integer(root, L("projectFormatVersion")) : 0;
    p.sheetDetails = json::object(root, L("setupSheetDetails"));
    readLevels(root, p);
    if (root.contains(L("entities")))
        p.entities = CadCamDocument::deserializeEntities(json::array(root, L("entities")), &p.damagedEntities);

    const QJsonArray solids = json::array(root, L("solids"));
    // No element is skipped here, so a solid keeps the index it has in the file, and the indices
    // stored in the workpiece and operation records stay right.
    for (int i = 0; i < solids.size() && i < static_cast<int>(shapes.size()); ++i) {
        const QJsonObject record = solids.at(i).toObject();
        ImportedSolidBody body;
        body.shape = shapes[i];
        body.level = json::integer(record, L("level"));
        body.name = json::string(record, L("name")).toStdString();
        p.solids.push_back(std::move(body));
    }

    if (root.contains(L("stock")))
        p.stock = stockFromJson(json::object(root, L("stock")));
    // Before the operations: a target of every solid reads back as its part.
    readWorkpiece(root, p);

    // The context points into `p`, so it may only be used while `p` is in place, which is why it
    // stays local to this function.
    OperationReadContext context;
    context.solids = &p.solids;
    context.workpiece = &p.workpiece;
    QSet<QString> usedIds;
    const QJsonArray records = json::array(root, L("cam"));
    for (qsizetype i = 0; i < records.size(); ++i) {
        // The moves are keyed by the element's position in "cam", not by its place in
        // p.operations. The two drift apart as soon as one record yields no operation. The pointer
        // is null when no moves were taken out of that record.
        const auto moves = values.toolpaths.find(static_cast<int>(i));
        context.moves = moves != values.toolpaths.end() ? &moves->second : nullptr;
        if (auto op = readOperationRecord(records.at(i), context, usedIds))
            p.operations.push_back(std::move(op));
    }
    // The move lists can be most of a large file, so they are released as soon as the last record
    // has been read.
    values.toolpaths.clear();
    regenerateTransforms(p.operations);

    for (const QJsonValue& element : json::array(root, L("tools"))) {
        const QJsonObject record = element.toObject();
        // The type comes first because it decides which kind of tool is created. fromJson then
        // fills that object from the same record.
        auto tool = cam::createTool(static_cast<cam::ToolType>(json::integer(record, L("type"))));
        tool->fromJson(record);
        p.tools.push_back(std::move(tool));
    }

    records::refreshEarlierContourAreaSignatures(p.operations, p.tools, p.workpiece.getCheckShapes());

    // Binding the part and the blank worked on the workpiece's stock, so that one becomes the
    // project's stock, replacing the value read from the root.
    p.stock = p.workpiece.getStock();
    return p;
}

} // namespace

namespace {

// What a project file holds of the document.
struct ProjectParts {
    // The members are references, so this object must not outlive the document members it was
    // built from. No shapes or moves are copied to save them.
    const QJsonObject& sheetDetails;
    const std::vector<geom::Entity>& entities;
    const std::vector<ImportedSolidBody>& solids;
    const cam::Stock& stock;
    const std::vector<std::shared_ptr<cam::Operation>>& operations;
    const std::vector<std::shared_ptr<cam::Tool>>& tools;
    const cam::WorkpieceManager& workpiece;
};

// The root object of a project. With `large` given, the BRep texts and the
// move arrays are left out as empty stand-ins and collected there instead,
// for the splice; `copies` keeps the operations they refer to.
QJsonObject projectRoot(const ProjectParts& parts, ProjectFileLargeValues* large,
                        std::vector<std::shared_ptr<cam::Operation>>& copies)
{
    QJsonObject root;
    root.insert(L("projectFormatVersion"), 1);
    root.insert(L("setupSheetDetails"), parts.sheetDetails);
    // The levels come from the shared manager rather than from `parts`, so what is saved is its
    // state at the time of the call.
    const geom::LevelsManager* levels = geom::LevelsManager::instance();
    root.insert(L("activeLevel"), levels->activeLevel());
    QJsonArray levelRecords;
    for (const geom::Level& level : levels->getLevels()) {
        // Levels with an id below 1 are not written to the file.
        if (level.id < 1)
            continue;
        QJsonObject record;
        record.insert(L("id"), level.id);
        record.insert(L("visible"), level.visible);
        record.insert(L("name"), QString::fromStdString(level.name));
        levelRecords.append(record);
    }
    root.insert(L("levels"), levelRecords);
    root.insert(L("entities"), CadCamDocument::serializeEntities(parts.entities));

    // Bodies without a shape are left out; references follow the others.
    std::vector<int> fileIndex(parts.solids.size(), -1);
    // With bodies A, a null shape and C, fileIndex becomes {0, -1, 1}. `skipped` stays false when
    // every body has a shape. The indices then already fit the file, and all the remapping below
    // is left out.
    bool skipped = false;
    QJsonArray solids;
    for (std::size_t i = 0; i < parts.solids.size(); ++i) {
        const ImportedSolidBody& body = parts.solids[i];
        if (body.shape.IsNull()) {
            skipped = true;
            continue;
        }
        fileIndex[i] = solids.size();
        QJsonObject record;
        record.insert(L("name"), QString::fromStdString(body.name));
        record.insert(L("level"), body.level);
        if (large) {
            record.insert(L("brepData"), QString());
            // Escaped for the JSON string as it is written.
            large->brepTexts.push_back(shapeToBrepBytesAsync(body.shape, appendJsonStringContent));
        } else {
            record.insert(L("brepData"), shapeToBrepText(body.shape));
        }
        solids.append(record);
    }
    root.insert(L("solids"), solids);

    cam::Stock stock = parts.stock;
    if (skipped && stock.method == 3)
        stock.solidLevelId = remapSolidIndex(stock.solidLevelId, fileIndex);
    root.insert(L("stock"), stockToJson(stock));

    QJsonArray cam;
    // A second call, made when the splice could not be planned, starts over. Pointers collected by
    // the first call must be gone by then, and saveToFile resets `large` for that reason.
    copies.clear();
    for (const auto& op : parts.operations) {
        const cam::Operation* written = op.get();
        // References are renumbered in a clone, because the open document still holds the skipped
        // bodies and its own operations must keep the old indices.
        if (skipped) {
            std::shared_ptr<cam::Operation> copy = op->clone();
            remapSolidReferences(*copy, fileIndex);
            copies.push_back(copy);
            written = copy.get();
        }
        cam.append(writeOperationRecord(*written, !large));
        // This is a pointer to the moves of the operation or of its clone, not a copy. It is
        // collected for empty toolpaths too, so that the count matches the records, and it must
        // stay valid until the file is written.
        if (large)
            large->toolpaths.push_back(&written->toolpath);
    }
    root.insert(L("cam"), cam);

    QJsonArray tools;
    std::set<QString> known;
    for (const auto& tool : parts.tools) {
        if (!tool)
            continue;
        tools.append(tool->toJson());
        known.insert(tool->id);
    }
    for (const auto& op : parts.operations) {
        // A tool used by an operation but absent from the document is fetched from the library, so
        // the file carries it along. `known` keeps it from being written twice when several
        // operations share it. A tool the library does not have either is left out.
        if (op->toolId.isEmpty() || known.count(op->toolId))
            continue;
        if (auto tool = cam::ToolLibrary::instance().getTool(op->toolId)) {
            tools.append(tool->toJson());
            known.insert(op->toolId);
        }
    }
    root.insert(L("tools"), tools);

    const QJsonObject workpiece = parts.workpiece.toJson();
    root.insert(L("workpiece"), skipped ? remappedWorkpiece(workpiece, fileIndex) : workpiece);
    return root;
}

} // namespace

// The text is built completely before the target is touched, and QSaveFile writes to a temporary
// file that replaces the target only on commit. A save that fails on the way therefore leaves the
// previous file in place. The document's path, version and clean state change only after the
// commit.
bool CadCamDocument::saveToFile(const QString& path)
{
    // The toolkit writes the document; the BRep texts and the moves, nearly
    // all of the file, are written into its text directly, the texts made
    // meanwhile on threads of their own.
    QByteArray document;
    ProjectFileLargeValues large;
    ProjectFileSplice splice;
    std::vector<std::shared_ptr<cam::Operation>> copies;
    bool spliced = false;
    try {
        const ProjectParts parts{m_sheetDetails, m_entities, m_solids, m_stock, m_operations, m_documentTools,
                                 m_workpiece};
        document = QJsonDocument(projectRoot(parts, &large, copies)).toJson(QJsonDocument::Indented);
        spliced = planProjectFileSplice(document, large, splice);
        if (!spliced) {
            // Not expected; the toolkit then writes the whole file itself.
            large = ProjectFileLargeValues();
            document = QJsonDocument(projectRoot(parts, nullptr, copies)).toJson(QJsonDocument::Indented);
        }
    } catch (const Standard_Failure&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }

    QSaveFile file(path);
    // A backup is taken only when a file of the old format is about to be overwritten by itself.
    // Saving it under another name leaves the old file alone. If the copy fails, the save stops
    // before the original is replaced.
    if (m_loadedFormatVersion <= 0 && !m_filePath.isEmpty() && samePath(path, m_filePath)
        && QFileInfo::exists(path)) {
        if (!backupOldFormat(path))
            return false;
    }
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool written = false;
    // The BRep texts are fetched while writing, so an error from making one of them can surface
    // here, after the file was opened.
    try {
        if (spliced) {
            written = writeProjectFileSplice(document, splice, large, [&file](const char* data, std::size_t size) {
                // A short write counts as a failure, just like an error result.
                return file.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
            });
        } else {
            written = file.write(document) == document.size();
        }
    } catch (const Standard_Failure&) {
        written = false;
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;

    m_stock = m_workpiece.getStock();
    m_filePath = path;
    // The file on disk is now in the current format, so the next save over it makes no backup.
    m_loadedFormatVersion = 1;
    setModified(false);
    m_undoStack->setClean();
    return true;
}

// Works in two halves. Up to clearAll everything goes into local objects and any failure returns
// false with the open project unchanged. After it the finished result is moved in.
bool CadCamDocument::loadFromFile(const QString& path)
{
    ProjectFileContent content;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        if (!parseProjectFile(file.readAll(), content, nullptr))
            return false;
    }
    // Validation has to build the shapes anyway, so it hands them over and readProject does not
    // parse the BRep texts again.
    std::vector<TopoDS_Shape> shapes;
    if (!validateProjectContent(content, nullptr, &shapes))
        return false;
    // The solids are read: their texts, and the file's bytes, are done with.
    content.values.brepTexts.clear();
    // The texts that splitProjectFile produces are views into the bytes it was given, so they are
    // cleared before the bytes are released.
    content.bytes = QByteArray();

    LoadedProject project;
    try {
        project = readProject(content.root, content.values, shapes);
    } catch (const Standard_Failure&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    content = ProjectFileContent();

    // Nothing below can fail: the open project is replaced in one go.
    clearAll();
    geom::LevelsManager* levels = geom::LevelsManager::instance();
    for (const LevelRecord& level : project.levels) {
        levels->addLevel(level.id, level.name);
        levels->setLevelVisible(level.id, level.visible);
        levels->renameLevel(level.id, level.name);
    }
    // The level is activated after the loop, when the levels of the file exist. The stored number
    // may still name none of them.
    if (project.hasActiveLevel)
        levels->setLevelActive(project.activeLevel);

    m_sheetDetails = std::move(project.sheetDetails);
    m_entities = std::move(project.entities);
    m_solids = std::move(project.solids);
    m_operations = std::move(project.operations);
    m_documentTools = std::move(project.tools);
    m_workpiece = project.workpiece;
    m_stock = m_workpiece.getStock();
    m_filePath = path;
    // A version of 0 is kept as it is, so that the first save over this file still makes its
    // backup.
    m_loadedFormatVersion = project.version;
    m_damagedEntities = project.damagedEntities;
    setModified(false);
    // The commands on the stack belong to the project just replaced, so they are dropped. The
    // signal comes last, when listeners can read the complete new state.
    m_undoStack->clear();
    emit documentLoaded();
    return true;
}

} // namespace core
