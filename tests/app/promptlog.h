#pragma once

// Records every prompt of the program and answers it with queued answers
// (OK with nothing chosen once the queue is empty).

#include <vector>

#include "ui/prompter.h"

namespace apptest {

struct PromptLog {
    std::vector<ui::Prompter::Request> requests;
    std::vector<ui::Prompter::Answer> answers;
    ui::Prompter::Handler previous;

    PromptLog()
    {
        previous = ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            requests.push_back(request);
            if (answers.empty())
                return ui::Prompter::Answer{QMessageBox::Ok, {}, true};
            ui::Prompter::Answer answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
    }
    ~PromptLog() { ui::Prompter::setHandler(previous); }

    void choosePath(const QString& path) { answers.push_back({QMessageBox::NoButton, path, !path.isEmpty()}); }
    void press(QMessageBox::StandardButton button) { answers.push_back({button, {}, true}); }

    QStringList titles() const
    {
        QStringList out;
        for (const ui::Prompter::Request& request : requests)
            out << request.title;
        return out;
    }
};

} // namespace apptest
