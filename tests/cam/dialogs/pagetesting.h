/*
 * Drives the operation dialog as a user would, by page name, label and button text, and compares
 * the toolpaths that result. A typical test opens a page, edits fields through the typed look-ups,
 * presses Generate and then checks either the recorded prompts or the moves. The option check
 * builds on all of this: it repeats the cycle on a clone for each option and expects a path that
 * differs from the reference.
 */
#pragma once

// Helpers of the cut parameter page tests: page switching, rows by label,
// the heights and the generated moves.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QLocale>

#include <cmath>
#include <functional>
#include <vector>

#include "dialogfixture.h"

namespace dialogtest {

class PageTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Set before a dialog is built, so its spin boxes show and parse numbers with a decimal
        // point.
        QLocale::setDefault(QLocale::c());
    }

    // The first list widget of the dialog is taken as the page list. A name that is not listed
    // leaves the current page as it is, with no failure reported.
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

    // A field of the Cut Parameters page only (the Tool page has its own
    // "Thread Pitch:").
    template <typename Field>
    static Field* cut(cam::CamOperationDialog& dialog, const QString& label)
    {
        showPage(dialog, "Cut Parameters");
        // The page is fixed by its position in the stack, so a page inserted before it means a new
        // index here. Unlike field(), the search below does not ask which page is current.
        QWidget* page = dialog.findChild<QStackedWidget*>()->widget(2);
        for (QLabel* candidate : page->findChildren<QLabel*>()) {
            if (candidate->text() == label) {
                if (auto* found = qobject_cast<Field*>(candidate->buddy()))
                    return found;
            }
        }
        return nullptr;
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
        // findText() gives -1 for an unknown text, and setting that index would clear the choice.
        // The assertion leaves only this function; the calling test runs on with the failure
        // recorded.
        ASSERT_GE(box->findText(text), 0) << text.toStdString();
        box->setCurrentIndex(box->findText(text));
    }

    // The field and its label are not hidden.
    static bool rowShown(QWidget* field)
    {
        if (!field || field->isHidden())
            return false;
        // The label is found by its buddy link among the widgets under the same parent. A field
        // without a label counts as shown by its own state alone.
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
        // Labels and values are matched by position. With NAN for the first three, a top of 0 and
        // a depth of -5, only "Top of Stock:" and "Depth:" are written.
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

    // A closed outline from the origin, each line starting where the one before ends;
    // counter-clockwise for positive sizes.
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
        // Starts at 1 because a move is level only in relation to the one before it. A plunge to
        // -1, two feeds at -1, a plunge to -2 and a feed at -2 give {-1, -2}. Levels keep the
        // order in which they are first cut; nothing sorts them.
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

    static bool samePath(const cam::Toolpath& a, const cam::Toolpath& b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const cam::ToolpathMove& m = a[i];
            const cam::ToolpathMove& n = b[i];
            // Positions may differ by rounding up to 1e-9, the flags not at all. Other fields,
            // such as isPlunge and isHelix, are not compared, so a change in those alone counts as
            // the same path.
            if (std::abs(m.position.x - n.position.x) > 1e-9 || std::abs(m.position.y - n.position.y) > 1e-9 ||
                std::abs(m.position.z - n.position.z) > 1e-9 || m.rapid != n.rapid || m.isArc != n.isArc ||
                m.isCW != n.isCW || m.compStart != n.compStart || m.compEnd != n.compEnd)
                return false;
        }
        return true;
    }

    using Edit = std::function<void(cam::CamOperationDialog&)>;
    // The name appears only in the failure message, to tell which option had no effect.
    struct Option {
        const char* name;
        Edit edit;
    };

    // Every option, changed alone from the settings `base` leaves on the
    // page, changes what the generator makes of the operation.
    template <typename Run>
    void expectEveryOptionChangesThePath(const std::shared_ptr<cam::Operation>& original, const Edit& base,
                                         const std::vector<Option>& options, Run run)
    {
        auto pathWith = [&](const Edit& edit) {
            // Each run works on its own clone, so edits do not add up and the operation passed in
            // stays untouched.
            const std::shared_ptr<cam::Operation> op = original->clone();
            cam::CamOperationDialog dialog(op, &canvas);
            base(dialog);
            // An empty Edit tests as false; the reference run passes one and so keeps the base
            // settings.
            if (edit)
                edit(dialog);
            // Drops prompts raised while editing, so the check after Generate sees only those of
            // Generate itself.
            requests.clear();
            generate(dialog);
            EXPECT_TRUE(requests.empty()) << (requests.empty() ? "" : requests.front().text.toStdString());
            // Generate only stores the settings here; `run` has to fill the toolpath of the
            // operation it is given.
            run(op);
            return op->toolpath;
        };
        const cam::Toolpath reference = pathWith({});
        // Against an empty reference, any option that produced moves would seem to have an effect.
        ASSERT_FALSE(reference.empty());
        for (const Option& option : options)
            EXPECT_FALSE(samePath(reference, pathWith(option.edit))) << option.name;
    }

    // The refusal box: its title and text, nothing else asked.
    void expectRefusal(const QString& text)
    {
        // Prompts from earlier steps would count too, so `requests` must be empty before the
        // refused action. The assertion also guards the index below.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, "Invalid machining parameters");
        EXPECT_EQ(requests[0].text, text);
    }
};

} // namespace dialogtest
