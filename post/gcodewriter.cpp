#include "post/postprocessor.h"

#include <QSaveFile>
#include <QTextStream>

#include <exception>

namespace cam {

bool PostProcessorBase::generate(const std::vector<std::shared_ptr<Operation>>& operations, const QString& path)
{
    QString program;
    try {
        program = generateGCode(operations);
    } catch (const std::exception&) {
        // The caller shows its own message; nothing is written.
        return false;
    }

    // Written to a temporary beside the target and renamed over it, so a
    // failed write never leaves half a program behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream << program;
    stream.flush();
    if (stream.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace cam
