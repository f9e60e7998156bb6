/*
 * Keeps the user's post-processor definitions and converts them to and from JSON.
 * CustomPostManager is a single shared instance that holds the built-in posts and the user's
 * posts, reading the latter from a JSON file when it is first used. Adding or deleting a post
 * changes the list in memory, writes the whole list with save() and undoes the change if that
 * fails. A library file that could not be read is copied aside before the first write replaces it.
 * Import checks a file's name and dialect fields, then adds the post through the same path.
 */
#include "post/custompost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QUuid>

#include <cmath>
#include <limits>

namespace cam {

namespace {

// A missing key and a value of the wrong type both give the fallback, so a number stored under a
// text key does not become text. The other readers here follow the same rule.
QString textOr(const QJsonObject& object, const char* key, const QString& fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

bool boolOr(const QJsonObject& object, const char* key, bool fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

double numberOr(const QJsonObject& object, const char* key, double fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : fallback;
}

// Only a whole number that fits a signed 32-bit integer.
int integerOr(const QJsonObject& object, const char* key, int fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return fallback;
    const double d = value.toDouble();
    // The range is tested before the cast, since converting a double outside the int range is
    // undefined. A value of 10.5 gives the fallback and is not rounded.
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(d);
}

QString newIdentifier()
{
    // The first 8 characters of a UUID come before its first hyphen, so the result is "custom_"
    // followed by eight lowercase hex digits.
    return QStringLiteral("custom_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().left(8);
}

// The dialect names an import accepts. The comparison is exact and case-sensitive, so "fanuc" is
// refused.
const QStringList& knownDialects()
{
    static const QStringList dialects = {QStringLiteral("Fanuc"), QStringLiteral("Siemens840D"),
                                         QStringLiteral("Haas"), QStringLiteral("Heidenhain"),
                                         QStringLiteral("Grbl")};
    return dialects;
}

// A JSON value as the user wrote it, for the refusal text.
QString jsonText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Seventeen significant digits are enough to tell any two doubles apart, though 0.1 then shows
    // as 0.10000000000000001.
    case QJsonValue::Double: return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default: return QStringLiteral("null");
    }
}

} // namespace

// The keys are the storage format and must match those in fromJson. A key renamed on one side only
// would silently load as its default.
QJsonObject CustomPost::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("dialect"), dialect);
    object.insert(QStringLiteral("extension"), extension);
    object.insert(QStringLiteral("description"), description);
    object.insert(QStringLiteral("isBuiltIn"), isBuiltIn);
    object.insert(QStringLiteral("outputLineNumbers"), outputLineNumbers);
    object.insert(QStringLiteral("lineNumberStart"), lineNumberStart);
    object.insert(QStringLiteral("lineNumberIncrement"), lineNumberIncrement);
    object.insert(QStringLiteral("arcFormat"), arcFormat);
    object.insert(QStringLiteral("enableCoolant"), enableCoolant);
    object.insert(QStringLiteral("enableToolChanges"), enableToolChanges);
    object.insert(QStringLiteral("enableSpindleDwell"), enableSpindleDwell);
    object.insert(QStringLiteral("dwellSeconds"), dwellSeconds);
    object.insert(QStringLiteral("maxFeedRate"), maxFeedRate);
    object.insert(QStringLiteral("workCoordinate"), workCoordinate);
    object.insert(QStringLiteral("fixtureSafeZ"), fixtureSafeZ);
    object.insert(QStringLiteral("headerGCode"), headerGCode);
    object.insert(QStringLiteral("footerGCode"), footerGCode);
    return object;
}

// Each missing or mistyped field takes the value of a default-constructed post, so older or
// partial files still load and an empty object gives the plain defaults. Nothing is reported; a
// caller that needs a field must check it beforehand, as the import does.
CustomPost CustomPost::fromJson(const QJsonObject& object)
{
    const CustomPost defaults;
    CustomPost post;
    post.id = textOr(object, "id", defaults.id);
    post.name = textOr(object, "name", defaults.name);
    post.dialect = textOr(object, "dialect", defaults.dialect);
    post.extension = textOr(object, "extension", defaults.extension);
    post.description = textOr(object, "description", defaults.description);
    // Read for completeness of the format; load() and the import both overwrite it with false.
    post.isBuiltIn = boolOr(object, "isBuiltIn", defaults.isBuiltIn);
    post.outputLineNumbers = boolOr(object, "outputLineNumbers", defaults.outputLineNumbers);
    post.lineNumberStart = integerOr(object, "lineNumberStart", defaults.lineNumberStart);
    post.lineNumberIncrement = integerOr(object, "lineNumberIncrement", defaults.lineNumberIncrement);
    post.arcFormat = textOr(object, "arcFormat", defaults.arcFormat);
    post.enableCoolant = boolOr(object, "enableCoolant", defaults.enableCoolant);
    post.enableToolChanges = boolOr(object, "enableToolChanges", defaults.enableToolChanges);
    post.enableSpindleDwell = boolOr(object, "enableSpindleDwell", defaults.enableSpindleDwell);
    post.dwellSeconds = numberOr(object, "dwellSeconds", defaults.dwellSeconds);
    post.maxFeedRate = numberOr(object, "maxFeedRate", defaults.maxFeedRate);
    post.workCoordinate = textOr(object, "workCoordinate", defaults.workCoordinate);
    post.fixtureSafeZ = numberOr(object, "fixtureSafeZ", defaults.fixtureSafeZ);
    post.headerGCode = textOr(object, "headerGCode", defaults.headerGCode);
    post.footerGCode = textOr(object, "footerGCode", defaults.footerGCode);
    return post;
}

// Created on the first call, which also reads the library from disk. The application's name and
// organisation should be set before that, because Qt derives the storage folder from them.
CustomPostManager& CustomPostManager::instance()
{
    static CustomPostManager manager;
    return manager;
}

CustomPostManager::CustomPostManager()
{
    // getPost falls back on the first built-in post, so this list must not be empty once the
    // constructor is done.
    initBuiltIns();
    load();
}

CustomPostManager::~CustomPostManager() = default;

QString CustomPostManager::getStoragePath() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Creates the folder if needed, because neither opening nor saving a file makes missing
    // directories.
    QDir().mkpath(folder);
    return folder + QStringLiteral("/custom_posts.json");
}

// Replaces the user's list with the file's contents. Failures are not reported but remembered in
// unreadableFile, which save() acts on.
void CustomPostManager::load()
{
    userPosts.clear();
    unreadableFile = false;
    const QString path = getStoragePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that does not exist is a normal first start with an empty library. One that
        // exists but will not open must be kept from being overwritten.
        unreadableFile = file.exists();
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Broken JSON gives a null document, so this one test covers both bad syntax and a top level
    // that is not an array.
    if (!document.isArray()) {
        unreadableFile = true;
        return;
    }
    const QJsonArray array = document.array();
    for (const QJsonValue& element : array) {
        CustomPost post = CustomPost::fromJson(element.toObject());
        // A flag in the file cannot pass a user post off as built-in, which addOrUpdatePost would
        // then refuse to change.
        post.isBuiltIn = false;
        userPosts.append(post);
    }
}

// The first free of "<file>.bak", "<file>.1.bak", ...: an older copy is
// never overwritten.
bool CustomPostManager::preserveUnreadableFile(const QString& path)
{
    // With no file left there is nothing to preserve, which counts as success.
    if (!QFileInfo::exists(path))
        return true;
    QString backup = path + QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(backup); ++n)
        backup = path + QStringLiteral(".%1.bak").arg(n);
    // QFile::copy does not overwrite an existing target, so a backup that appears after the search
    // makes this fail and save() stop.
    return QFile::copy(path, backup);
}

// Writes the complete list of user posts; built-ins are not stored. On false, callers put their
// change in memory back.
bool CustomPostManager::save()
{
    QJsonArray array;
    for (const CustomPost& post : userPosts)
        array.append(post.toJson());
    const QString path = getStoragePath();

    // Whatever could not be read stays on disk beside the new library.
    if (unreadableFile) {
        // If the copy fails the flag stays set, so nothing is overwritten and the next save tries
        // again.
        if (!preserveUnreadableFile(path))
            return false;
        // Cleared once the copy exists, so later saves do not pile up further backups.
        unreadableFile = false;
    }
    // A file the user marked read-only is not replaced, whoever runs us.
    const QFileInfo existing(path);
    // Needs its own test because QSaveFile replaces the file by renaming a temporary one over it,
    // which can succeed even where the old file is write-protected.
    if (existing.exists() && !(existing.permissions() & QFileDevice::WriteOwner))
        return false;

    // The data goes to a temporary file that takes the real name only on commit(), so an
    // interrupted or failed write leaves the previous library intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QList<CustomPost> CustomPostManager::getAllPosts() const
{
    return builtIns + userPosts;
}

// Built-ins are searched first and win over a user post with the same id. An unknown id gives the
// first built-in, so callers get a usable post but cannot tell that the id was missing.
CustomPost CustomPostManager::getPost(const QString& id) const
{
    for (const CustomPost& post : builtIns) {
        if (post.id == id)
            return post;
    }
    for (const CustomPost& post : userPosts) {
        if (post.id == id)
            return post;
    }
    return builtIns.front();
}

bool CustomPostManager::addOrUpdatePost(const CustomPost& post)
{
    if (post.isBuiltIn)
        return false;
    CustomPost stored = post;
    // The new id goes into the stored copy only; the caller's post is unchanged and the id is not
    // returned.
    if (stored.id.isEmpty())
        stored.id = newIdentifier();

    // Snapshot for the rollback below, so the list in memory keeps matching the file when the save
    // fails.
    const QList<CustomPost> before = userPosts;
    bool replaced = false;
    for (CustomPost& existing : userPosts) {
        if (existing.id == stored.id) {
            existing = stored;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        userPosts.append(stored);
    if (!save()) {
        userPosts = before;
        return false;
    }
    return true;
}

// Looks only among the user's posts, so a built-in cannot be deleted. False means either an
// unknown id or a failed write.
bool CustomPostManager::deletePost(const QString& id)
{
    for (int i = 0; i < userPosts.size(); ++i) {
        if (userPosts[i].id != id)
            continue;
        const CustomPost removed = userPosts.takeAt(i);
        if (!save()) {
            // Goes back to its old index, so a failed delete does not change the order either.
            userPosts.insert(i, removed);
            return false;
        }
        return true;
    }
    return false;
}

// Sets error only when it returns false. The file must hold a single post object, not a whole
// library array.
bool CustomPostManager::importPostFromFile(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open file: ") + path;
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        error = QStringLiteral("Invalid JSON syntax: ") + parseError.errorString();
        return false;
    }
    const QJsonObject object = document.object();
    // A name that is not a string converts to an empty one, so it is refused along with missing
    // and blank names. Trimming serves the test only; the stored name keeps its spaces.
    if (!object.contains(QStringLiteral("name")) ||
        object.value(QStringLiteral("name")).toString().trimmed().isEmpty()) {
        error = QStringLiteral("Missing required 'name' field in post configuration.");
        return false;
    }
    // Posting maps dialect texts by substring; an unknown one would quietly
    // post as whatever it happens to contain, or as Fanuc.
    const auto dialect = object.constFind(QStringLiteral("dialect"));
    // The field may be absent, which leaves the default dialect. If present, it must be a string
    // from the known list.
    if (dialect != object.constEnd() &&
        !(dialect->isString() && knownDialects().contains(dialect->toString()))) {
        error = QStringLiteral("Unsupported controller dialect: ") + jsonText(*dialect);
        return false;
    }

    CustomPost post = CustomPost::fromJson(object);
    post.isBuiltIn = false;
    // The id in the file is dropped, so an import adds a post instead of replacing the one it was
    // exported from; importing a file twice gives two posts.
    post.id = newIdentifier();
    CustomPostManager& manager = instance();
    if (!manager.addOrUpdatePost(post)) {
        error = QStringLiteral("Cannot write the custom post library: ") + manager.getStoragePath();
        return false;
    }
    return true;
}

} // namespace cam
