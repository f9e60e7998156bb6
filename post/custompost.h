#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace cam {

// One post definition of the custom post library. Of a user definition,
// posting uses only the dialect; the other settings are kept, shown, edited
// and exported.
struct CustomPost {
    QString id;
    QString name;
    QString dialect = QStringLiteral("Fanuc"); // "Fanuc", "Siemens840D", "Haas", "Heidenhain" or "Grbl"
    QString extension = QStringLiteral(".nc");
    QString description;
    bool isBuiltIn = false;
    bool outputLineNumbers = true;
    int lineNumberStart = 10;
    int lineNumberIncrement = 10;
    QString arcFormat = QStringLiteral("CenterIJ"); // or "RadiusR"
    bool enableCoolant = true;
    bool enableToolChanges = true;
    bool enableSpindleDwell = false;
    double dwellSeconds = 1.0;
    double maxFeedRate = 10000.0;
    QString workCoordinate = QStringLiteral("G54");
    double fixtureSafeZ = 50.0;
    QString headerGCode;
    QString footerGCode;

    QJsonObject toJson() const;
    // Missing keys and values of the wrong JSON type read as the defaults.
    static CustomPost fromJson(const QJsonObject& object);
};

// The five built-in definitions and the user's, kept in "custom_posts.json"
// in the application data folder. One per process; GUI thread only.
class CustomPostManager {
public:
    static CustomPostManager& instance();

    CustomPostManager(const CustomPostManager&) = delete;
    CustomPostManager& operator=(const CustomPostManager&) = delete;

    // The built-ins first, then the user definitions in file order.
    QList<CustomPost> getAllPosts() const;
    // Built-ins searched first; "builtin_fanuc" when nothing has the id.
    CustomPost getPost(const QString& id) const;
    // False for a built-in and when the library file cannot be written; a
    // failed write leaves the list as it was.
    bool addOrUpdatePost(const CustomPost& post);
    bool deletePost(const QString& id);

    static QString exportTemplateJson();
    // Adds the definition in the file as a new user definition.
    static bool importPostFromFile(const QString& path, QString& error);

private:
    CustomPostManager();
    ~CustomPostManager();

    void initBuiltIns();
    QString getStoragePath() const;
    void load();
    bool save();
    bool preserveUnreadableFile(const QString& path);

    QList<CustomPost> builtIns;
    QList<CustomPost> userPosts;
    // The file was there but could not be read: it is copied aside before
    // the first write replaces it.
    bool unreadableFile = false;
};

} // namespace cam
