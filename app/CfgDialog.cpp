/*
 * Builds a fixed-size dialog with three rows of arrows and a value panel, and keeps the current
 * choices in members until its owner reads them. The constructor lays out the widgets, connects
 * the arrows, loads the adapter table and finds the current adapter in it. Each arrow click then
 * goes through one step function, which changes one value and redraws the three panels from the
 * members. Position 0 in the adapter row means broadcast, and position k + 1 means adapters[k], so
 * code that indexes the table subtracts one first.
 */
#include "app/CfgDialog.h"

#include "gui/Placement.h"
#include "gui/QHubApplication.h"
#include "hub/wire/HubDiscovery.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

namespace {

CfgDialog::AdapterSource &adapterSource()
{
    // Empty until a source is set, and an empty function sends readAdapters to the system's list.
    // The source is shared by all dialogs.
    static CfgDialog::AdapterSource source;
    return source;
}

int readAdapters(AdapterInfo *table, int capacity)
{
    if (adapterSource())
        return adapterSource()(table, capacity);
    return HubDiscovery::GetAdapters(table, capacity);
}

QString panelText(const QString &heading, const QString &value)
{
    // Both texts go in as markup, so a caller must escape outside text first. Passing them in one
    // arg call keeps a %1 inside the heading from being replaced by the value.
    return QStringLiteral("<p align=center><font color=#fff><b>%1</b></font><br/>"
                          "<font color=#FFAA34><b>%2</b></font></p>")
        .arg(heading, value);
}

QString arrowStyle(const QString &picture)
{
    // One arg call fills each %1, so a picture name needs three files: plain, _chk and _dsb.
    return QStringLiteral("QPushButton { border-image: url(:/res/%1.png); border:1px solid #3A3939; border-radius:2px; }"
                          "QPushButton:hover { background-color: #585959; }"
                          "QPushButton:checked { border-image: url(:/res/%1_chk.png); }"
                          "QPushButton:disabled { border-image: url(:/res/%1_dsb.png); }")
        .arg(picture);
}

} // namespace

CfgDialog::AdapterSource CfgDialog::setAdapterSource(AdapterSource source)
{
    AdapterSource previous = std::move(adapterSource());
    adapterSource() = std::move(source);
    return previous;
}

CfgDialog::CfgDialog(int trace, int units, const QString &adapterText, QWidget *parent)
    : QDialog(parent), trace(trace), units(units), adapterText(adapterText)
{
    buildForm();

    for (QPushButton *b : {netMinus, unitMinus, traceMinus})
        connect(b, &QPushButton::clicked, this, &CfgDialog::OnMinus);
    for (QPushButton *b : {netPlus, unitPlus, tracePlus})
        connect(b, &QPushButton::clicked, this, &CfgDialog::OnPlus);
    connect(exitButton, &QPushButton::clicked, this, &CfgDialog::OnClose);

    // The source's count is clamped, so a negative or too large result cannot take the loops
    // outside the array.
    const int found = qBound(0, readAdapters(adapters, maxAdapters), maxAdapters);
    adapterIndex = 0;
    for (int k = 0; k < found; ++k) {
        // If two adapters share a name, the last one wins. If none matches, the index stays 0 and
        // the row shows broadcast.
        if (adapters[k].name == adapterText)
            adapterIndex = k + 1;
    }
    // The extra entry is broadcast, so the count is at least 1 and the modulo in step never
    // divides by zero.
    entryCount = found + 1;

    PlaceDialog(this, parent);
    fillPanels();
}

void CfgDialog::buildForm()
{
    setObjectName(QStringLiteral("CfgDialog"));
    setWindowTitle(tr("General Options"));
    resize(400, 270);

    // One row per setting: previous arrow, value panel, next arrow.
    const int arrow = 50, panelWidth = 240, left = 20, gap = 10, top = 20, pitch = 60;
    const int panelX = left + arrow + gap;
    // With these sizes the panel starts at 80 and the right arrow at 330; that arrow ends at 380,
    // leaving the same 20 pixels as on the left.
    const int rightX = panelX + panelWidth + gap;
    auto makeArrow = [this, arrow](const char *name, const QString &picture, int x, int y) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, y, arrow, arrow);
        b->setStyleSheet(arrowStyle(picture));
        // Push buttons in a dialog are auto-default, so without this Enter could press an arrow.
        b->setAutoDefault(false);
        return b;
    };
    auto makePanel = [this, arrow, panelWidth](const char *name, int x, int y) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, panelWidth, arrow);
        l->setAlignment(Qt::AlignCenter);
        l->setTextFormat(Qt::RichText);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("QLabel {color:#eee; background: transparent; background-color:rgba(64,64,64,128); }"));
        return l;
    };
    const QString prev = QStringLiteral("arr_prv"), next = QStringLiteral("arr_nxt");
    netMinus = makeArrow("NetAdMi", prev, left, top);
    netValue = makePanel("NetAdVal", panelX, top);
    netPlus = makeArrow("NetAdPl", next, rightX, top);
    unitMinus = makeArrow("UnitMi", prev, left, top + pitch);
    unitValue = makePanel("UnitVal", panelX, top + pitch);
    unitPlus = makeArrow("UnitPl", next, rightX, top + pitch);
    traceMinus = makeArrow("TraceMi", prev, left, top + 2 * pitch);
    traceValue = makePanel("TraceVal", panelX, top + 2 * pitch);
    tracePlus = makeArrow("TracePl", next, rightX, top + 2 * pitch);

    exitButton = new QPushButton(QStringLiteral("Exit"), this);
    exitButton->setObjectName(QStringLiteral("Exit"));
    // Repeats the 400 by 270 size set above, so both must change together; the corner lands at
    // 270, 210.
    exitButton->setGeometry(400 - left - 110, 270 - left - 40, 110, 40);
    exitButton->setAutoDefault(false);

    setTabOrder(netMinus, netPlus);
    setTabOrder(netPlus, unitMinus);
    setTabOrder(unitMinus, unitPlus);
    setTabOrder(unitPlus, traceMinus);
    setTabOrder(traceMinus, tracePlus);
    setTabOrder(tracePlus, exitButton);
}

void CfgDialog::OnMinus()
{
    step(-1);
}

void CfgDialog::OnPlus()
{
    step(+1);
}

void CfgDialog::step(int direction)
{
    // The row is known only from the signal's sender, so a direct call to OnMinus or OnPlus
    // changes no value and only redraws.
    QObject *from = sender();
    if (from == netMinus || from == netPlus) {
        // Adding entryCount keeps the sum from going negative: with two adapters, stepping back
        // from 0 gives (0 - 1 + 3) % 3 = 2, the last one.
        adapterIndex = (adapterIndex + direction + entryCount) % entryCount;
    } else if (from == unitMinus || from == unitPlus) {
        // With two choices both arrows do the same, so direction is not used here or for the
        // trace.
        units = units == 1 ? 0 : 1;
    } else if (from == traceMinus || from == tracePlus) {
        trace = 1 - trace;
    }
    fillPanels();
}

void CfgDialog::fillPanels()
{
    QString adapter = tr("Broadcast");
    QString fullName;
    if (adapterIndex > 0) {
        const AdapterInfo &a = adapters[adapterIndex - 1];
        // The description keeps to one line so that the address stays inside the panel; a
        // shortened one is whole in the tooltip.
        netValue->ensurePolished(); // the font the window's style sheet hands down
        QFont bold = netValue->font();
        // The panel shows the value in bold, so the width must be measured in bold too.
        bold.setBold(true);
        const QString shown =
            QFontMetrics(bold).elidedText(a.description, Qt::ElideRight, netValue->width() - 2 * hubApp->Margin());
        if (shown != a.description)
            fullName = a.description;
        // Escaping comes after shortening; the other way round, the cut could split an entity such
        // as &amp; and the width would be measured on the markup.
        adapter = shown.toHtmlEscaped() + QStringLiteral("<br/>[") + FormatIPv4(a.address) + QStringLiteral("]");
    }
    netValue->setText(panelText(tr("Network Connection"), adapter));
    // Converted to markup with escaping, so that a description containing tags is not read as rich
    // text.
    netValue->setToolTip(fullName.isEmpty() ? QString()
                                            : Qt::convertFromPlainText(fullName, Qt::WhiteSpacePre));
    unitValue->setText(panelText(tr("Units"), units == 0 ? QStringLiteral("Degrees") : QStringLiteral("Microseconds")));
    traceValue->setText(panelText(tr("Diagnostic Trace"), trace == 0 ? QStringLiteral("Off") : QStringLiteral("On")));
}

void CfgDialog::OnClose()
{
    // The adapter text is written only here, so leaving the dialog another way keeps the old one.
    // The result 1 is what the main window checks before it takes over the values.
    adapterText = adapterIndex == 0 ? QStringLiteral("*ALL*") : adapters[adapterIndex - 1].name;
    done(1);
}
