#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <vector>

#include "post/postprocessor.h"
#include "post/postsettings.h"

namespace cam {

// Creates the post of a dialect and names the dialects for display.
class PostProcessorFactory {
public:
    PostProcessorFactory() = delete;

    // Never null; unknown values give the Fanuc post.
    static std::unique_ptr<PostProcessorBase> create(MachineDialect dialect, const PostConfig& config);
    static QString dialectToString(MachineDialect dialect);
    // The dialect whose marker the text holds (case-insensitive); Fanuc when none.
    static MachineDialect stringToDialect(const QString& text);
    static QList<MachineDialect> getAvailableDialects();
};

// Posts a list of operations to a file in one call, with a new post object
// each time so that nothing carries over between calls.
class PostProcessor {
public:
    PostProcessor();
    explicit PostProcessor(MachineDialect dialect);
    explicit PostProcessor(const PostConfig& config);

    void setDialect(MachineDialect dialect);
    void setConfig(const PostConfig& config);
    const PostConfig& config() const { return settings; }

    bool generate(const std::vector<std::shared_ptr<Operation>>& operations, const QString& path);

private:
    PostConfig settings;
};

} // namespace cam
