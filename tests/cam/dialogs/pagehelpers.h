#pragma once

// Page and widget look-ups shared by the per-type page tests.

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QString>
#include <QWidget>

#include <initializer_list>

namespace dialogtest {

// Makes the page listed as `name` the current one.
inline void showPage(QWidget& dialog, const QString& name)
{
    auto* list = dialog.findChild<QListWidget*>();
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == name)
            list->setCurrentRow(i);
    }
}

inline QCheckBox* check(QWidget& dialog, const QString& text)
{
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
        if (box->text() == text)
            return box;
    }
    return nullptr;
}

inline QLabel* labelStarting(QWidget& dialog, const QString& start)
{
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text().startsWith(start))
            return label;
    }
    return nullptr;
}

// The row of `field` is shown: the field and its label are not hidden.
inline bool rowShown(QWidget* field)
{
    if (!field || field->isHidden())
        return false;
    for (QLabel* label : field->parentWidget()->findChildren<QLabel*>()) {
        if (label->buddy() == field)
            return !label->isHidden();
    }
    return true;
}

// A text built from code points, as the dialog builds its emoji.
inline QString symbol(std::initializer_list<char32_t> codePoints)
{
    QString text;
    for (char32_t code : codePoints)
        text += QString::fromUcs4(&code, 1);
    return text;
}

} // namespace dialogtest
