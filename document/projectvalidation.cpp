/*
 * Reads a project file's bytes into memory and decides whether the project may be loaded. Bytes
 * are first split, so that large solid texts bypass the JSON parser, then the remaining document
 * is parsed, and the resulting root is checked section by section. Parsing has to come first,
 * because the checks look up each solid's text beside the root before falling back to the string
 * inside it. Checks stop at the first failure, which puts a message for the user into the optional
 * error string.
 */
#include "document/projectvalidation.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "document/brepdata.h"
#include "document/document.h"
#include "document/jsonvalues.h"

namespace core {

namespace {

using L = QLatin1String;

// Returns false in every case, so a failing check can report and leave in one statement; a null
// `error` only drops the message.
bool refuse(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// Looks at the "type" string alone: a record with a known type passes here whatever its
// coordinates are. The comparison is case-sensitive, so "Line" is refused.
bool isEntityRecord(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonValue type = value.toObject().value(L("type"));
    if (!type.isString())
        return false;
    static const char* const kTypes[] = {"point", "line", "circle", "arc", "spline", "ellipse", "dimension"};
    const QString name = type.toString();
    for (const char* known : kTypes) {
        if (name == QLatin1String(known))
            return true;
    }
    return false;
}

// Both bounds are inclusive: with 0 and 14, 14 passes and 15 fails. The int32 test comes first so
// that only values it accepts are converted.
bool inRange(const QJsonValue& value, int low, int high)
{
    if (!json::isInt32(value))
        return false;
    const int v = json::integer(value);
    return v >= low && v <= high;
}

// Checks one "cam" element. "geometry" and "chains" may be missing, but when present they must be
// arrays of records whose entities have known types.
bool validateOperation(const QJsonValue& value, QString* error)
{
    if (!value.isObject())
        return refuse(error, QStringLiteral("This project contains a damaged CAM operation."));
    const QJsonObject op = value.toObject();
    if (!inRange(op.value(L("type")), 0, 14))
        return refuse(error, QStringLiteral("This project contains a CAM operation from a newer version."));
    // toArray() gives an empty array for a value of another type, so this loop passes over a
    // damaged "geometry"; the isArray() test after it catches that case.
    for (const QJsonValue& entity : op.value(L("geometry")).toArray()) {
        if (!isEntityRecord(entity))
            return refuse(error, QStringLiteral("This project contains unsupported CAM geometry."));
    }
    if (op.contains(L("geometry")) && !op.value(L("geometry")).isArray())
        return refuse(error, QStringLiteral("This project contains damaged CAM geometry."));
    if (op.contains(L("chains")) && !op.value(L("chains")).isArray())
        return refuse(error, QStringLiteral("This project contains damaged CAM chains."));
    // An empty "elements" array is accepted, but a chain without that key is refused, since a
    // missing value is not an array.
    for (const QJsonValue& chain : op.value(L("chains")).toArray()) {
        if (!chain.isObject() || !chain.toObject().value(L("elements")).isArray())
            return refuse(error, QStringLiteral("This project contains a damaged CAM chain."));
        for (const QJsonValue& element : chain.toObject().value(L("elements")).toArray()) {
            if (!element.isObject() || !isEntityRecord(element.toObject().value(L("entity"))))
                return refuse(error, QStringLiteral("This project contains unsupported CAM chain geometry."));
        }
    }
    return true;
}

} // namespace

// Takes the bytes by value so that a caller can move them in. The second argument picks the
// overload: passing `content.root` calls the plain JSON parser below, not this function again.
bool parseProjectFile(QByteArray bytes, ProjectFileContent& content, QString* error)
{
    content = ProjectFileContent();
    QByteArray document;
    // A refused split leaves `bytes` untouched, so the whole file is parsed as ordinary JSON.
    // `content.values` and `content.bytes` then stay empty, and the BRep texts are found in the
    // root itself.
    if (!splitProjectFile(bytes, document, content.values))
        return parseProjectFile(bytes, content.root, error);
    // The BRep texts are views into this buffer. Moving hands over the same heap block, so they
    // stay valid as long as `content` keeps it.
    content.bytes = std::move(bytes);
    return parseProjectFile(document, content.root, error);
}

// `root` is assigned only on success; after a failure it still holds what the caller passed in.
bool parseProjectFile(const QByteArray& bytes, QJsonObject& root, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return refuse(error, QStringLiteral("This is not a valid Lumora project."));
    root = document.object();
    return true;
}

// Wraps the root with no values beside it, so each solid's BRep text is taken from its "brepData"
// string.
bool validateProjectRoot(const QJsonObject& root, QString* error, std::vector<TopoDS_Shape>* shapes)
{
    ProjectFileContent content;
    content.root = root;
    return validateProjectContent(content, error, shapes);
}

bool validateProjectContent(const ProjectFileContent& content, QString* error, std::vector<TopoDS_Shape>* shapes)
{
    const QJsonObject& root = content.root;
    // The version is tested before anything else, so a newer project gets the advice to update
    // rather than a complaint about a section. A missing version is accepted; of those present
    // only 1 passes, as 0 is invalid and 2 counts as newer.
    if (root.contains(L("projectFormatVersion"))) {
        const QJsonValue version = root.value(L("projectFormatVersion"));
        if (!json::isInt32(version) || json::integer(version) < 1)
            return refuse(error, QStringLiteral("The project has an invalid format version."));
        if (json::integer(version) >= 2)
            return refuse(error, QStringLiteral("This project was saved by a newer Lumora version. Update the "
                                                "application to open it."));
    }
    if (!root.contains(L("entities")) && !root.contains(L("solids")) && !root.contains(L("cam")))
        return refuse(error, QStringLiteral("This project does not contain recognized drawing data."));
    // The sections' types must be settled before the loops below, where toArray() would turn a
    // damaged section into an empty one and let it pass.
    for (const char* key : {"levels", "entities", "solids", "cam", "tools"}) {
        if (root.contains(L(key)) && !root.value(L(key)).isArray())
            return refuse(error, QStringLiteral("Project section '%1' is damaged.").arg(QLatin1String(key)));
    }
    for (const char* key : {"stock", "workpiece", "setupSheetDetails"}) {
        if (root.contains(L(key)) && !root.value(L(key)).isObject())
            return refuse(error, QStringLiteral("Project section '%1' is damaged.").arg(QLatin1String(key)));
    }
    for (const QJsonValue& level : root.value(L("levels")).toArray()) {
        if (!level.isObject())
            return refuse(error, QStringLiteral("This project contains a damaged level."));
    }
    for (const QJsonValue& entity : root.value(L("entities")).toArray()) {
        if (!isEntityRecord(entity))
            return refuse(error, QStringLiteral("This project contains an unsupported drawing entity."));
    }
    // Shapes from an earlier call are dropped here. After a failure the list may be partly filled:
    // if solid 2 is unreadable, the shapes of solids 0 and 1 remain in it.
    if (shapes)
        shapes->clear();
    const QJsonArray solids = root.value(L("solids")).toArray();
    for (qsizetype i = 0; i < solids.size(); ++i) {
        const QJsonValue solid = solids.at(i);
        const QJsonValue brep = solid.toObject().value(L("brepData"));
        // A text that was taken out still reads as "" in the document, so the string test holds
        // for both ways of reading.
        if (!solid.isObject() || !brep.isString())
            return refuse(error, QStringLiteral("This project contains damaged solid geometry."));
        // The values beside the document are keyed by position in "solids", so `i` must count
        // every element. Without an entry there, the string in the document is the text.
        const auto beside = content.values.brepTexts.find(static_cast<int>(i));
        const TopoDS_Shape shape = shapeFromBrepText(beside != content.values.brepTexts.end()
                                                         ? beside->second
                                                         : brep.toString().toUtf8());
        if (shape.IsNull())
            return refuse(error, QStringLiteral("This project contains unreadable solid geometry."));
        if (shapes)
            shapes->push_back(shape);
    }
    // validateOperation has already set `error`, so nothing is added here.
    for (const QJsonValue& op : root.value(L("cam")).toArray()) {
        if (!validateOperation(op, error))
            return false;
    }
    for (const QJsonValue& tool : root.value(L("tools")).toArray()) {
        if (!tool.isObject())
            return refuse(error, QStringLiteral("This project contains a damaged tool."));
        if (!inRange(tool.toObject().value(L("type")), 0, 10))
            return refuse(error, QStringLiteral("This project contains a tool from a newer version."));
    }
    return true;
}

// Runs the same parsing and checks as a load but keeps nothing: solids are rebuilt only to prove
// them readable, and their shapes are dropped.
bool CadCamDocument::validateProjectFile(const QString& path, QString* error)
{
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return refuse(error, QStringLiteral("Cannot read the project file."));
    QByteArray bytes = file.readAll();
    file.close();
    ProjectFileContent content;
    if (!parseProjectFile(std::move(bytes), content, error))
        return false;
    return validateProjectContent(content, error, nullptr);
}

} // namespace core
