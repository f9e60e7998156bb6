#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include <QString>
#include <QStringList>

#include "ui/prompter.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Records every prompt of the program and answers it with the queued
// answers; with none left it answers OK (accepted, empty value).
// `onRequest` may look at the screen while a prompt is up.
struct PromptLog {
    std::vector<ui::Prompter::Request> requests;
    std::vector<ui::Prompter::Answer> answers;
    std::function<void(const ui::Prompter::Request&)> onRequest;
    ui::Prompter::Handler previous;

    PromptLog()
    {
        previous = ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            requests.push_back(request);
            if (onRequest)
                onRequest(request);
            if (answers.empty())
                return ui::Prompter::Answer{QMessageBox::Ok, {}, true};
            ui::Prompter::Answer answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
    }
    ~PromptLog() { ui::Prompter::setHandler(previous); }

    static ui::Prompter::Answer button(QMessageBox::StandardButton b) { return {b, {}, true}; }
    static ui::Prompter::Answer value(const QString& v) { return {QMessageBox::Ok, v, true}; }
    static ui::Prompter::Answer cancel() { return {QMessageBox::Cancel, {}, false}; }

    void choosePath(const QString& path) { answers.push_back({QMessageBox::NoButton, path, !path.isEmpty()}); }
    void press(QMessageBox::StandardButton b) { answers.push_back({b, {}, true}); }

    std::vector<ui::Prompter::Kind> kinds() const
    {
        std::vector<ui::Prompter::Kind> result;
        for (const ui::Prompter::Request& request : requests)
            result.push_back(request.kind);
        return result;
    }
    QStringList titles() const
    {
        QStringList out;
        for (const ui::Prompter::Request& request : requests)
            out << request.title;
        return out;
    }
};

namespace apptest {
using ::PromptLog;
}
