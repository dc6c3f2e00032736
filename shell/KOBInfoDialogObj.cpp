/*
 * Shows a tabbed information window whose pages are HTML put together from numbered resource
 * texts. ShowInfoWindow creates the window when there is none: Build makes the bare widgets, then
 * Retext fills in title, captions, pages and header picture. Later language changes run Retext
 * alone on the open window. The steps find the widgets by object name, a prefix plus the page
 * number, so the names set in Build must match the lookups. The window deletes itself on close, so
 * Window_ must turn null then, and it is tested before each reuse.
 */
#include "shell/KOBInfoDialogObj.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "components/controls/StretchImage.h"
#include "components/panels/HTMLPanel.h"
#include "texts/SprResGlobal.h"
#include "texts/SprResProgram.h"

namespace {

// U+2066 and U+2069 in UTF-8.
constexpr const char* kLeftToRightIsolate = "\xE2\x81\xA6";
constexpr const char* kPopDirectionalIsolate = "\xE2\x81\xA9";

std::string Bold(int32_t AText) { return "<b>" + SprResText(AText) + "</b><p2>"; }

// The link inside a text (from "<a=" to "</a>"), or empty.
std::string LinkOf(const std::string& AText) {
  const auto start = AText.find("<a=");
  // The closing tag is sought from the link's start, so an earlier stray one is not taken: "x</a>
  // <a=u>y</a>" gives "<a=u>y</a>". The 4 added below is the length of "</a>".
  const auto end = AText.find("</a>", start == std::string::npos ? 0 : start);
  if (start == std::string::npos || end == std::string::npos) return {};
  return AText.substr(start, end + 4 - start);
}

std::string ThanksHeading(TLanguageID ALanguage) {
  switch (ALanguage) {
    case kLanguageGerman: return "Danke";
    case kLanguageSpanish: return "Agradecimientos";
    case kLanguageFrench: return "Remerciements";
    default: return "Thanks";
  }
}

}  // namespace

TInfoDialogObj::TInfoDialogObj(QWidget* AOwnerWindow) : Owner_(AOwnerWindow) {}

TInfoDialogObj::~TInfoDialogObj() {
  // Without an owner the window is ours to free.
  if (Window_ && !Window_->parent()) delete Window_.data();
}

// SprResText gets no language, so the resource texts must already be switched when this runs.
// Without a window the value just waits for the next Retext.
void TInfoDialogObj::SetLanguage(TLanguageID AValue) {
  Language_ = AValue;
  if (Window_) Retext();
}

// A page number without a case gives an empty string.
std::string TInfoDialogObj::PageHTML(int32_t APage) const {
  std::string h;
  switch (APage) {
    case 5000:
      h = Bold(691);
      for (int32_t n : HelpTexts) h += SprResText(n) + "<p>";
      break;
    case 5001:
      h = Bold(745) + SprResText(746) + "<p>" + SprResText(747) + "<p>" + Bold(748) + SprResText(749) + "<p>" +
          SprResText(750) + "<p>" + SprResText(751);
      break;
    case 5002:
      h = Bold(742) + "<a=" + ProgramHelpAddress(TProgramHelpPage::Documentation, Language_) + ">" +
          SprResText(734) + "</a>";
      break;
    case 5003:
      h = Bold(743) + Bold(744) + SprResText(751);
      break;
    case 5004:
      // Reuses the link within text 749, which page 5001 shows whole; if that text has no link,
      // only the heading remains.
      h = Bold(740) + LinkOf(SprResText(749));
      break;
    case 5005: {
      h = Bold(727) + (Language_ == kLanguageSpanish ? "<p>Versión " : "<p>Version ") + ProgVersion + "<p>";
      if (!InfoThanks.empty()) {
        h += "<b>" + ThanksHeading(Language_) + "</b><p2>";
        for (size_t i = 0; i < InfoThanks.size(); ++i) h += (i ? "<br>" : "") + InfoThanks[i];
        h += "<p>";
      }
      std::string years = ProgYear;
      // With "2001" and "2024" this gives "2001–2024"; an equal or empty compilation year leaves
      // the single year.
      if (!ProgCompilationYear.empty() && ProgCompilationYear != ProgYear) years += "\xE2\x80\x93" + ProgCompilationYear;
      // An isolate keeps the line in its own order inside a right-to-left
      // page, where the year range would otherwise read backwards.
      h += "<b>Vantrel</b><br>" + std::string(kLeftToRightIsolate) + "\xC2\xA9 " + years + " Quorvane" +
           kPopDirectionalIsolate;
      break;
    }
    default:
      break;
  }
  return h;
}

void TInfoDialogObj::ShowInfoWindow(int32_t APage) {
  if (!Window_) {
    Build();
    Retext();
  }
  // An unknown page number finds no tab, and the current one stays in front.
  if (auto* pc = Window_->findChild<QTabWidget*>("pc"))
    if (auto* tab = Window_->findChild<QWidget*>("tab" + QString::number(APage))) pc->setCurrentWidget(tab);
  Window_->show();
  // A minimised window comes back as it was (maximised stays maximised);
  // one behind others comes to the front with the keyboard.
  Window_->setWindowState((Window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  Window_->raise();
  Window_->activateWindow();
}

void TInfoDialogObj::Build() {
  auto* w = new QWidget(Owner_, Qt::Window);
  w->setObjectName("InfoWindow");
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setMinimumSize(660, 550);
  w->resize(730, 600);
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new TStretchImage(w);
  header->setObjectName("headerimg");
  layout->addWidget(header);
  auto* pcBox = new QVBoxLayout;
  pcBox->setContentsMargins(5, 10, 5, 5);
  auto* pc = new QTabWidget(w);
  pc->setObjectName("pc");
  pcBox->addWidget(pc);
  layout->addLayout(pcBox, 1);
  for (int32_t n = kFirstPage; n <= kLastPage; ++n) {
    // Created without a parent; addTab below takes ownership, as setWidget does for the panel.
    auto* tab = new QWidget;
    tab->setObjectName("tab" + QString::number(n));
    tab->setProperty("Tag", n);
    auto* tabLayout = new QVBoxLayout(tab);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    auto* sb = new QScrollArea(tab);
    sb->setObjectName("sb" + QString::number(n));
    // The panel follows the width of the scroll area, so only vertical scrolling is needed.
    sb->setWidgetResizable(true);
    sb->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sb->setFrameShape(QFrame::NoFrame);
    auto* hp = new THTMLPanel;
    hp->setObjectName("hp" + QString::number(n));
    hp->setProperty("Tag", n);
    hp->Params.Padding = 15;
    hp->Params.LinkColor = ColorLinks;
    hp->SetAutoSize(true);
    sb->setWidget(hp);
    tabLayout->addWidget(sb);
    // Pages are added in number order, so a tab's index is its page number less kFirstPage; Retext
    // relies on that.
    pc->addTab(tab, QString());
  }
  // Must follow the resize, as it uses the window's size: on a free area of 1920 × 1040 at the
  // origin, 730 × 600 goes to (595, 220).
  if (const QScreen* screen = Owner_ ? Owner_->screen() : QGuiApplication::primaryScreen())
    w->move(screen->availableGeometry().center() - w->rect().center());
  Window_ = w;
}

void TInfoDialogObj::Retext() {
  // One caption per page in page order, so a further page needs an entry here or the index runs
  // past the end.
  static constexpr int32_t kTabTexts[] = {691, 721, 692, 724, 725, 727};
  QWidget* w = Window_;
  w->setWindowTitle(QString::fromStdString(SprResText(719)));
  w->setLayoutDirection(IsRightToLeftLanguage(Language_) ? Qt::RightToLeft : Qt::LeftToRight);
  auto* pc = w->findChild<QTabWidget*>("pc");
  for (int32_t n = kFirstPage; n <= kLastPage; ++n) {
    // A tab caption takes a single "&" as a shortcut mark; doubled, it is shown as a plain "&".
    pc->setTabText(n - kFirstPage, QString::fromStdString(ReplaceAll(SprResText(kTabTexts[n - kFirstPage]), "&", "&&")));
    if (auto* hp = w->findChild<THTMLPanel*>("hp" + QString::number(n))) {
      hp->SetHTML(PageHTML(n));
      hp->updateGeometry();
    }
  }
  QImage header;
  if (OnFetchHeaderImage) OnFetchHeaderImage(Language_, header);
  auto* img = w->findChild<TStretchImage*>("headerimg");
  img->SetPicture(header);
  // Without a picture the header shrinks to no height and the tabs move up.
  img->setFixedHeight(header.isNull() ? 0 : header.height());
}
