#include "post/postprocessor.h"

#include <QSaveFile>

#include <exception>

namespace cam {

bool PostProcessorBase::generate(const std::vector<std::shared_ptr<Operation>>& operations, const QString& path)
{
    std::string program;
    try {
        program = assembleProgram(operations);
    } catch (const std::exception&) {
        // The caller shows its own message; nothing is written.
        return false;
    }

    // Written to a temporary beside the target and renamed over it, so a
    // failed write never leaves half a program behind. Text mode gives the
    // platform's line ends.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const auto size = static_cast<qint64>(program.size());
    if (file.write(program.data(), size) != size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace cam
