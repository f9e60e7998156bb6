// The text tool's panel: its form, the font list and the font file loader.
#include "tools/sketch/texttool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "tools/sketch/lettering/cxffont.h"
#include "tools/sketch/lettering/outlinefont.h"
#include "tools/sketch/lettering/strokefont.h"
#include "tools/sketch/sketchpanel.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace {

// Each font row carries an id as its data, and the prefix tells the kinds apart: "cxf:" before a
// CAD font name, "stroke:" before a style number, and a bare family name for an outline font.
// refillFonts writes these ids; refreshStyles and applyFont read them.
const QString kStrokePrefix = QStringLiteral("stroke:");
const QString kCxfPrefix = QStringLiteral("cxf:");

// The values equal the row numbers of the font type box, so its rows and these constants must keep
// the same order.
enum FontType { SingleLine = 0, Outline = 1, AllFonts = 2 };

// Sets the range first, because a spin box clamps its value to the range it has at that moment.
ui::CalculatorDoubleSpinBox* field(double minimum, double maximum, double value)
{
    auto* box = new ui::CalculatorDoubleSpinBox();
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

} // namespace

QWidget* TextTool::getPropertiesPanel()
{
    // The QPointer turns null when the panel's owner deletes it, which is what triggers a new
    // build here.
    if (!panel)
        buildPanel();
    return panel;
}

// Creates the widgets first, connects the font and layout boxes near the end, and then fills them
// through the same methods that later user changes call. Filling before connecting keeps
// half-built states from starting a layout.
void TextTool::buildPanel()
{
    panel = new QWidget();
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    // The form scrolls, while the finish button is added to the outer layout below and so stays in
    // sight.
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    auto* contents = new QWidget();
    auto* form = new QFormLayout(contents);
    scroll->setWidget(contents);
    outer->addWidget(scroll);

    auto* hint = new QLabel(QStringLiteral("Choose a font and layout. Click a base point (arc: centre) or select a "
                                           "chain, then Create text. Esc exits."));
    hint->setWordWrap(true);
    form->addRow(hint);

    auto* textEdit = new QLineEdit(settings.text);
    textEdit->setMaxLength(100);
    // Runs for each edit, so the preview follows the typing.
    connect(textEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        settings.text = text;
        rebuild();
    });
    form->addRow(QStringLiteral("Text"), textEdit);

    fontTypeBox = new QComboBox();
    fontTypeBox->addItems({QStringLiteral("Single-line"), QStringLiteral("Outline (double-line)"),
                           QStringLiteral("All fonts")});
    form->addRow(QStringLiteral("Font type"), fontTypeBox);
    fontBox = new QComboBox();
    // Together with the size policy below, this keeps a long font name from widening the whole
    // panel.
    fontBox->setMinimumContentsLength(12);
    fontBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    form->addRow(QStringLiteral("Font"), fontBox);
    styleBox = new QComboBox();
    form->addRow(QStringLiteral("Style"), styleBox);
    fontHint = new QLabel();
    fontHint->setWordWrap(true);
    form->addRow(fontHint);
    auto* loadButton = new QPushButton(QStringLiteral("Load outline font file\u2026"));
    form->addRow(loadButton);

    auto* layoutBox = new QComboBox();
    // applyLayout casts the row number to lettering::Layout, so the rows must follow the order of
    // that enum.
    layoutBox->addItems({QStringLiteral("Horizontal"), QStringLiteral("Vertical"), QStringLiteral("Chain"),
                         QStringLiteral("Arc")});
    form->addRow(QStringLiteral("Layout"), layoutBox);

    auto* heightField = field(0.1, 1000.0, settings.height);
    auto* spacingField = field(0.0, 1000.0, settings.spacing);
    rotationField = field(-360.0, 360.0, 0.0);
    arcRadiusField = field(0.1, 100000.0, settings.arcRadius);
    chainStartField = field(0.0, 100000.0, 0.0);
    form->addRow(QStringLiteral("Height (mm)"), heightField);
    form->addRow(QStringLiteral("Spacing (mm)"), spacingField);
    form->addRow(QStringLiteral("Rotation (\u00b0)"), rotationField);
    form->addRow(QStringLiteral("Arc radius (mm)"), arcRadiusField);
    form->addRow(QStringLiteral("Chain start (mm)"), chainStartField);
    // Pairs each field with the setting it drives, so one loop can connect them all. A new number
    // needs only its field, its form row and an entry here.
    const std::pair<ui::CalculatorDoubleSpinBox*, double lettering::Settings::*> numbers[] = {
        {heightField, &lettering::Settings::height},         {spacingField, &lettering::Settings::spacing},
        {rotationField, &lettering::Settings::rotation},     {arcRadiusField, &lettering::Settings::arcRadius},
        {chainStartField, &lettering::Settings::chainStart},
    };
    for (const auto& [box, member] : numbers) {
        // `member = member` makes a real copy for the lambda, since before C++20 a structured
        // binding cannot be captured by its own name.
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, member = member](double value) {
            settings.*member = value;
            rebuild();
        });
    }

    sideBox = new QComboBox();
    sideBox->addItems({QStringLiteral("Top / left side"), QStringLiteral("Bottom / right side")});
    connect(sideBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Row 1, "Bottom / right side", gives true; row 0 gives false.
        settings.otherSide = index == 1;
        rebuild();
    });
    form->addRow(QStringLiteral("Side"), sideBox);
    reverseBox = new QCheckBox(QStringLiteral("Reverse chain direction"));
    connect(reverseBox, &QCheckBox::toggled, this, [this](bool on) {
        settings.reverseChain = on;
        rebuild();
    });
    form->addRow(reverseBox);
    pickButton = new QPushButton(QStringLiteral("Pick / reselect base point"));
    connect(pickButton, &QPushButton::clicked, this, &TextTool::resetPick);
    form->addRow(pickButton);
    statusLabel = new QLabel();
    statusLabel->setWordWrap(true);
    form->addRow(statusLabel);
    auto* createButton = new QPushButton(QStringLiteral("Create text geometry"));
    connect(createButton, &QPushButton::clicked, this, [this] { sketchpanel::guardedSlot("Creating text", [this] { place(); }); });
    form->addRow(createButton);

    auto* finishButton = new QPushButton(QStringLiteral("Finish / Close text"));
    finishButton->setToolTip(
        QStringLiteral("Exit text creation. Created geometry is kept; uncreated preview is discarded."));
    connect(finishButton, &QPushButton::clicked, this, &TextTool::toolFinished);
    outer->addWidget(finishButton);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), panel);
    // Esc reaches this shortcut only while the focus is in the panel or one of its children, not
    // while it is elsewhere in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &TextTool::toolFinished);

    // The lambdas take no index: the methods read the boxes themselves, which lets the code below
    // call them directly as well. The three boxes form a chain, where the type refills the fonts,
    // the font refills the styles and the style sets the font.
    connect(fontTypeBox, &QComboBox::currentIndexChanged, this,
            [this] { sketchpanel::guardedSlot("Listing fonts", [this] { refillFonts(); }); });
    connect(fontBox, &QComboBox::currentIndexChanged, this,
            [this] { sketchpanel::guardedSlot("Choosing a font", [this] { refreshStyles(); }); });
    connect(styleBox, &QComboBox::currentIndexChanged, this,
            [this] { sketchpanel::guardedSlot("Choosing a style", [this] { applyFont(); }); });
    connect(loadButton, &QPushButton::clicked, this,
            [this] { sketchpanel::guardedSlot("Loading a font file", [this] { loadFontFile(); }); });
    connect(layoutBox, &QComboBox::currentIndexChanged, this, &TextTool::applyLayout);

    // The boxes got their first rows before they were connected, so no signal has run these
    // methods yet. The explicit calls choose a first font and set which fields are enabled.
    refillFonts();
    applyLayout(layoutBox->currentIndex());
}

void TextTool::refillFonts()
{
    if (!fontBox || !fontTypeBox)
        return;
    // Remembers the id, not the row, because the same font may sit in another row once the list is
    // refilled.
    const QString remembered = fontBox->currentData().toString();
    const int type = fontTypeBox->currentIndex();
    {
        // Clearing and adding rows changes the current row several times. Without the block each
        // change would refresh the styles and lay the text out again; one direct call at the end
        // does it once.
        const QSignalBlocker block(fontBox.data());
        fontBox->clear();
        // Type 0 lists only the line fonts, type 1 only the outline families, and type 2 passes
        // both tests and lists the two groups in turn.
        if (type != Outline) {
            for (const QString& name : lettering::cxfFontNames())
                fontBox->addItem(QStringLiteral("CAD line / ") + lettering::cxfFontDisplayName(name),
                                 kCxfPrefix + name);
            const QStringList styles = lettering::strokeStyleNames();
            // The id holds the position in the list: the third style becomes "stroke:2". applyFont
            // casts that number to StrokeStyle, so the names must come in the order of the enum.
            for (int i = 0; i < styles.size(); ++i)
                fontBox->addItem(QStringLiteral("Single-line / ") + styles[i], kStrokePrefix + QString::number(i));
        }
        if (type != SingleLine)
            for (const QString& family : QFontDatabase::families())
                fontBox->addItem(QStringLiteral("Outline / ") + family, family);
        // Going from all fonts to outline with a "cxf:" font chosen finds nothing, and the first
        // family stays current. Going from outline to all fonts finds the same family again,
        // further down.
        const int found = fontBox->findData(remembered, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found >= 0)
            fontBox->setCurrentIndex(found);
        if (fontHint)
            fontHint->setText(type == SingleLine
                                  ? QStringLiteral("CAD line fonts have their own letter shapes and support mixed "
                                                   "case. Classic built-in styles are also available.")
                                  : QStringLiteral("Outline fonts draw letter boundaries. Single-line styles draw "
                                                   "engraving centre strokes."));
        // Needed even if the font stayed the same, because the blocked box sends no signal of its
        // own.
        refreshStyles();
    }
}

void TextTool::refreshStyles()
{
    if (!fontBox || !styleBox)
        return;
    const QString stored = fontBox->currentData().toString();
    {
        const QSignalBlocker block(styleBox.data());
        styleBox->clear();
        // Only outline fonts have styles to list, and for them the id is the family name itself.
        // For the line fonts the box stays empty.
        if (!stored.startsWith(kStrokePrefix) && !stored.startsWith(kCxfPrefix))
            styleBox->addItems(QFontDatabase::styles(stored));
        // The first style is current by now, so applyFont reads a finished list. It is called
        // directly because the style box is still blocked.
        applyFont();
    }
}

void TextTool::applyFont()
{
    if (!fontBox || !styleBox)
        return;
    const QString stored = fontBox->currentData().toString();
    // "cxf:abc" gives singleLine and the font name "abc"; "stroke:2" gives singleLine, an empty
    // cxfFont and style 2; a bare family name gives neither. Emptying cxfFont keeps a CAD font
    // chosen earlier from lingering.
    settings.singleLine = stored.startsWith(kStrokePrefix) || stored.startsWith(kCxfPrefix);
    settings.cxfFont = stored.startsWith(kCxfPrefix) ? stored.mid(kCxfPrefix.size()) : QString();
    styleBox->setEnabled(!settings.singleLine);
    if (stored.startsWith(kStrokePrefix))
        settings.strokeStyle = static_cast<lettering::StrokeStyle>(stored.mid(kStrokePrefix.size()).toInt());
    // The outline font is set only for outline ids, since a prefixed id names no family in the
    // font database. Choosing a line font leaves the last outline font in the settings.
    if (!settings.singleLine)
        settings.outlineFont = QFontDatabase::font(stored, styleBox->currentText(), 12);
    rebuild();
}

// Switches the layout and starts the placement over. The arc radius is enabled only for an arc,
// chain start and reverse only for a chain, and the side for both.
void TextTool::applyLayout(int index)
{
    settings.layout = static_cast<lettering::Layout>(index);
    const bool chain = settings.layout == lettering::Layout::Chain;
    const bool arc = settings.layout == lettering::Layout::Arc;
    if (arcRadiusField)
        arcRadiusField->setEnabled(arc);
    if (chainStartField)
        chainStartField->setEnabled(chain);
    if (reverseBox)
        reverseBox->setEnabled(chain);
    if (sideBox)
        sideBox->setEnabled(chain || arc);
    if (rotationField)
        rotationField->setToolTip(chain ? QStringLiteral("Additional letter rotation relative to the chain tangent")
                                        : QStringLiteral("Rotation around the base point / arc centre"));
    if (pickButton)
        pickButton->setText(chain ? QStringLiteral("Select / reselect chain")
                                  : QStringLiteral("Pick / reselect base point"));
    // A base point and a chain are different kinds of anchor, so neither is carried over to the
    // new layout. The user has to click again even when going from horizontal to vertical.
    picking = true;
    hasAnchor = false;
    settings.chain.clear();
    // Chain picking may have left a curve highlighted, and the other layouts do not update the
    // hover on a move.
    canvas->setHoveredEntity(-1);
    rebuild();
}

void TextTool::loadFontFile()
{
    const QString path = ui::Prompter::getOpenFileName(panel, QStringLiteral("Load outline font for this session"),
                                                       QString(), QStringLiteral("Font files (*.ttf *.otf *.ttc)"));
    // An empty path means the dialog was cancelled; font and settings stay as they were.
    if (path.isEmpty())
        return;
    const lettering::OutlineFontFile loaded = lettering::loadOutlineFontFile(path);
    if (!loaded.ok) {
        // No layout follows, so the message stays until the next change or move writes a new
        // status.
        setStatus(loaded.error);
        return;
    }
    // Without a panel there is no list to select from, though the file has been loaded by now.
    if (!fontTypeBox || !fontBox)
        return;
    // The list is refilled even when the type was outline already: the
    // database now holds the new families.
    {
        // Blocked because the change would call refillFonts through its signal, and the call below
        // would then do the work a second time.
        const QSignalBlocker block(fontTypeBox.data());
        fontTypeBox->setCurrentIndex(Outline);
    }
    refillFonts();
    if (!loaded.families.isEmpty()) {
        // A font file may hold several families; the first one is selected. The search works
        // because outline rows use the plain family name as id.
        const int found =
            fontBox->findData(loaded.families.front(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // This box is not blocked, so a new row reaches refreshStyles and applyFont through the
        // signal. If the row is already current no signal comes, but refillFonts has applied that
        // font already.
        if (found >= 0)
            fontBox->setCurrentIndex(found);
    }
}
