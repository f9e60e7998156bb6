#pragma once

// Answers every message box and file chooser of the dialogs and keeps what
// each asked, so tests can read titles, texts and text formats.

#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

#include "ui/prompter.h"

namespace posttest {

class PromptRecorder {
public:
    using Request = ui::Prompter::Request;
    using Answer = ui::Prompter::Answer;

    PromptRecorder()
    {
        previous = ui::Prompter::setHandler([this](const Request& request) {
            requests.append(request);
            if (answerWith)
                return answerWith(request);
            Answer answer;
            answer.button = request.kind == ui::Prompter::Kind::Question ? QMessageBox::No : QMessageBox::Ok;
            if (request.buttons.testFlag(QMessageBox::Cancel))
                answer.button = QMessageBox::Cancel;
            return answer;
        });
    }
    ~PromptRecorder() { ui::Prompter::setHandler(previous); }

    PromptRecorder(const PromptRecorder&) = delete;
    PromptRecorder& operator=(const PromptRecorder&) = delete;

    // Answers boxes with `button` and file choosers with `path`.
    void answer(QMessageBox::StandardButton button, const QString& path = {})
    {
        answerWith = [button, path](const Request& request) {
            Answer a;
            a.button = button;
            const bool chooser = request.kind == ui::Prompter::Kind::OpenFile ||
                                 request.kind == ui::Prompter::Kind::SaveFile;
            if (chooser && !path.isEmpty()) {
                a.value = path;
                a.accepted = true;
            }
            return a;
        };
    }

    QStringList titles() const
    {
        QStringList list;
        for (const Request& r : requests)
            list << r.title;
        return list;
    }

    // The last request with this title; a default request when none.
    Request last(const QString& title) const
    {
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->title == title)
                return *it;
        }
        return {};
    }

    QList<Request> requests;
    std::function<Answer(const Request&)> answerWith;

private:
    ui::Prompter::Handler previous;
};

inline QPushButton* buttonNamed(QWidget& parent, const QString& text)
{
    for (QPushButton* button : parent.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace posttest
