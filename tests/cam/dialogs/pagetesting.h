#pragma once

// Helpers of the cut parameter page tests: page switching, rows by label,
// the heights and the generated moves.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QLocale>

#include <cmath>
#include <vector>

#include "dialogfixture.h"

namespace dialogtest {

class PageTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        QLocale::setDefault(QLocale::c());
    }

    static void showPage(cam::CamOperationDialog& dialog, const QString& name)
    {
        auto* list = dialog.findChild<QListWidget*>();
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text() == name)
                list->setCurrentRow(i);
        }
    }

    static QStringList pageNames(cam::CamOperationDialog& dialog)
    {
        QStringList names;
        auto* list = dialog.findChild<QListWidget*>();
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }

    template <typename Field>
    static Field* cut(cam::CamOperationDialog& dialog, const QString& label)
    {
        showPage(dialog, "Cut Parameters");
        return field<Field>(dialog, label);
    }

    static QComboBox* combo(cam::CamOperationDialog& dialog, const QString& label)
    {
        return cut<QComboBox>(dialog, label);
    }

    static QDoubleSpinBox* number(cam::CamOperationDialog& dialog, const QString& label)
    {
        return cut<QDoubleSpinBox>(dialog, label);
    }

    static QCheckBox* check(cam::CamOperationDialog& dialog, const QString& text)
    {
        for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
            if (box->text() == text)
                return box;
        }
        return nullptr;
    }

    static void choose(QComboBox* box, const QString& text)
    {
        ASSERT_GE(box->findText(text), 0) << text.toStdString();
        box->setCurrentIndex(box->findText(text));
    }

    // The field and its label are not hidden.
    static bool rowShown(QWidget* field)
    {
        if (!field || field->isHidden())
            return false;
        for (QLabel* label : field->parentWidget()->findChildren<QLabel*>()) {
            if (label->buddy() == field)
                return !label->isHidden();
        }
        return true;
    }

    // Sets the Depth Parameters heights (absolute); NAN skips a field.
    static void heights(cam::CamOperationDialog& dialog, double clearance, double retract, double feed, double top,
                        double depth)
    {
        showPage(dialog, "Depth Parameters");
        const QStringList labels{"Clearance:", "Retract:", "Feed Plane:", "Top of Stock:", "Depth:"};
        const double values[] = {clearance, retract, feed, top, depth};
        for (int i = 0; i < labels.size(); ++i) {
            if (std::isnan(values[i]))
                continue;
            QDoubleSpinBox* box = field<QDoubleSpinBox>(dialog, labels[i]);
            ASSERT_NE(box, nullptr) << labels[i].toStdString();
            box->setValue(values[i]);
        }
    }

    static void generate(cam::CamOperationDialog& dialog) { button(dialog, "Generate Toolpath")->click(); }

    static std::vector<geom::Entity> rectangle(double width, double height, double z = 0.0)
    {
        const geom::Point a(0, 0, z), b(width, 0, z), c(width, height, z), d(0, height, z);
        return {geom::Line(a, b), geom::Line(b, c), geom::Line(c, d), geom::Line(d, a)};
    }

    // The distinct Z levels of the level cutting feeds (entry ramps and
    // helices left out), top first.
    static std::vector<double> feedLevels(const cam::Toolpath& path)
    {
        std::vector<double> levels;
        for (std::size_t i = 1; i < path.size(); ++i) {
            const cam::ToolpathMove& move = path[i];
            if (move.rapid || move.isPlunge || move.isHelix || std::abs(path[i - 1].position.z - move.position.z) > 1e-9)
                continue;
            const double z = move.position.z;
            bool known = false;
            for (double level : levels)
                known = known || std::abs(level - z) < 1e-6;
            if (!known)
                levels.push_back(z);
        }
        return levels;
    }

    // The refusal box: its title and text, nothing else asked.
    void expectRefusal(const QString& text)
    {
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, "Invalid machining parameters");
        EXPECT_EQ(requests[0].text, text);
    }
};

} // namespace dialogtest
