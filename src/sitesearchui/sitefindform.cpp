#include "sitesearchui/sitefindform.h"

#include "app/quon3.h"
#include "base/messages.h"
#include "sitesearchui/sitefind.h"
#include "sitesearchui/sitefindpane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace vorni {

namespace {

const QString kGroup = QStringLiteral("SiteFind/");

QSettings settings()
{
    return QSettings(QStringLiteral("Vorni"), QStringLiteral("Vorni"));
}

QComboBox *historyField(const QString &name, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    combo->setMinimumContentsLength(36);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QCheckBox *option(const QString &name, const QString &caption, QWidget *parent)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

void rememberEntry(QComboBox *history)
{
    const QString text = history->currentText();
    const int at = history->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at == 0)
        return;
    if (at > 0)
        history->removeItem(at);
    history->insertItem(0, text);
    history->setCurrentIndex(0);
}

// The folder to start in: the one kept from the last run when the page lies in it (a
// site's top folder), else the page's own folder.
QString startFolder(Quon3 &window)
{
    const QString kept = settings().value(kGroup + QStringLiteral("folder")).toString();
    const QString page = window.mainModule().GetCurrentFileName();
    QString pageFolder;
    if (!page.isEmpty() && !MainModule::isPlaceholder(page))
        pageFolder = QFileInfo(page).absolutePath();
    const bool keptThere = !kept.isEmpty() && QFileInfo(kept).isDir();
    if (keptThere && (pageFolder.isEmpty() || pageFolder == kept || pageFolder.startsWith(QDir(kept).absolutePath() + QLatin1Char('/'))))
        return kept;
    if (!pageFolder.isEmpty() && QFileInfo(pageFolder).isDir())
        return pageFolder;
    return keptThere ? kept : QDir::homePath();
}

} // namespace

QString defaultSitePatterns()
{
    return QStringLiteral("*.htm;*.html;*.shtml;*.css;*.js;*.txt");
}

SiteFindForm::SiteFindForm(Quon3 &window, SiteFind &owner) : VorniDialog(&window), m_window(window), m_owner(owner)
{
    setObjectName(QStringLiteral("SiteFindForm"));
    setWindowTitle(QStringLiteral("フォルダ内を検索 / 置換"));

    m_search = historyField(QStringLiteral("Combo1(0)"), this);
    m_replacement = historyField(QStringLiteral("Combo1(1)"), this);
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("Text1(0)"));
    m_browse = button(QStringLiteral("Command3"), QStringLiteral("参照(&B)..."), this);
    m_patterns = new QLineEdit(this);
    m_patterns->setObjectName(QStringLiteral("Text1(1)"));
    m_subfolders = option(QStringLiteral("Check1(0)"), QStringLiteral("サブフォルダも検索(&U)"), this);
    m_matchCase = option(QStringLiteral("Check1(1)"), QStringLiteral("大文字と小文字を区別(&C)"), this);
    m_wholeWord = option(QStringLiteral("Check1(2)"), QStringLiteral("単語単位(&W)"), this);
    m_regex = option(QStringLiteral("Check1(3)"), QStringLiteral("正規表現(&E)"), this);

    auto *grid = new QGridLayout;
    const auto label = [this](const QString &name, const QString &caption, QWidget *buddy) {
        auto *l = new QLabel(caption, this);
        l->setObjectName(name);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(QStringLiteral("Label1(0)"), QStringLiteral("検索する文字列(&N):"), m_search), 0, 0);
    grid->addWidget(m_search, 0, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("Label1(1)"), QStringLiteral("置換後の文字列(&P):"), m_replacement), 1, 0);
    grid->addWidget(m_replacement, 1, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("Label1(2)"), QStringLiteral("フォルダ(&D):"), m_folder), 2, 0);
    grid->addWidget(m_folder, 2, 1);
    grid->addWidget(m_browse, 2, 2);
    grid->addWidget(label(QStringLiteral("Label1(3)"), QStringLiteral("ファイルの種類(&T):"), m_patterns), 3, 0);
    grid->addWidget(m_patterns, 3, 1, 1, 2);
    auto *options = new QHBoxLayout;
    options->addWidget(m_subfolders);
    options->addWidget(m_matchCase);
    options->addWidget(m_wholeWord);
    options->addWidget(m_regex);
    options->addStretch();
    grid->addLayout(options, 4, 0, 1, 3);

    m_find = button(QStringLiteral("Command1(0)"), QStringLiteral("検索(&S)"), this);
    m_replaceAll = button(QStringLiteral("Command1(1)"), QStringLiteral("すべて置換(&A)"), this);
    m_close = button(QStringLiteral("Command2"), QStringLiteral("閉じる"), this);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_find);
    buttons->addWidget(m_replaceAll);
    buttons->addWidget(m_close);
    buttons->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);

    QSettings s = settings();
    m_folder->setText(QDir::toNativeSeparators(startFolder(window)));
    m_patterns->setText(s.value(kGroup + QStringLiteral("patterns"), defaultSitePatterns()).toString());
    m_subfolders->setChecked(s.value(kGroup + QStringLiteral("subfolders"), true).toBool());
    m_matchCase->setChecked(s.value(kGroup + QStringLiteral("matchCase"), false).toBool());
    m_wholeWord->setChecked(s.value(kGroup + QStringLiteral("wholeWord"), false).toBool());
    m_regex->setChecked(s.value(kGroup + QStringLiteral("regex"), false).toBool());

    connect(m_search, &QComboBox::editTextChanged, this, &SiteFindForm::applyButtons);
    connect(m_browse, &QPushButton::clicked, this, &SiteFindForm::pickFolder);
    connect(m_find, &QPushButton::clicked, this, &SiteFindForm::search);
    connect(m_replaceAll, &QPushButton::clicked, this, &SiteFindForm::replaceAll);
    connect(m_close, &QPushButton::clicked, this, &SiteFindForm::onCancel);
    if (SiteFindPane *pane = owner.paneIfAny())
        connect(pane, &SiteFindPane::busyChanged, this, &SiteFindForm::applyButtons);
    applyButtons();
    fixSize();
}

void SiteFindForm::setSearchText(const QString &text)
{
    m_search->setEditText(text);
}

SiteQuery SiteFindForm::query() const
{
    SiteQuery q;
    q.text = m_search->currentText();
    q.replacement = m_replacement->currentText();
    q.matchCase = m_matchCase->isChecked();
    q.wholeWord = m_wholeWord->isChecked();
    q.regex = m_regex->isChecked();
    return q;
}

SiteScope SiteFindForm::scope() const
{
    SiteScope s;
    s.folder = QDir::cleanPath(QDir::fromNativeSeparators(m_folder->text().trimmed()));
    s.patterns = splitPatterns(m_patterns->text());
    s.subfolders = m_subfolders->isChecked();
    return s;
}

void SiteFindForm::applyButtons()
{
    const SiteFindPane *pane = m_owner.paneIfAny();
    const bool can = !m_search->currentText().isEmpty() && !(pane && pane->isBusy());
    m_find->setEnabled(can);
    m_replaceAll->setEnabled(can);
}

void SiteFindForm::pickFolder()
{
    const std::optional<QString> folder = m_owner.folderPicker().pickFolder(this, scope().folder);
    if (folder)
        m_folder->setText(QDir::toNativeSeparators(*folder));
}

bool SiteFindForm::ready(bool replacing)
{
    const SiteQuery q = query();
    if (q.text.isEmpty())
        return false;
    const SiteScope s = scope();
    if (s.folder.isEmpty() || !QFileInfo(s.folder).isDir()) {
        m_window.message(messages::siteFolderMissing(s.folder), MsgIcon::Exclamation, MsgButtons::Ok, this);
        return false;
    }
    const SiteMatcher matcher(q);
    if (const auto e = matcher.patternError()) {
        m_window.message(messages::siteBadPattern(e->message, e->offset + 1), MsgIcon::Exclamation, MsgButtons::Ok, this);
        return false;
    }
    if (const auto e = matcher.replacementError(); e && replacing) {
        m_window.message(messages::siteBadReplacement(e->message, e->offset + 1), MsgIcon::Exclamation, MsgButtons::Ok,
                         this);
        return false;
    }
    remember();
    return true;
}

void SiteFindForm::remember()
{
    rememberEntry(m_search);
    QSettings s = settings();
    s.setValue(kGroup + QStringLiteral("folder"), scope().folder);
    s.setValue(kGroup + QStringLiteral("patterns"), m_patterns->text());
    s.setValue(kGroup + QStringLiteral("subfolders"), m_subfolders->isChecked());
    s.setValue(kGroup + QStringLiteral("matchCase"), m_matchCase->isChecked());
    s.setValue(kGroup + QStringLiteral("wholeWord"), m_wholeWord->isChecked());
    s.setValue(kGroup + QStringLiteral("regex"), m_regex->isChecked());
}

void SiteFindForm::search()
{
    if (!ready(false))
        return;
    SiteFindPane &pane = m_owner.pane();
    connect(&pane, &SiteFindPane::busyChanged, this, &SiteFindForm::applyButtons, Qt::UniqueConnection);
    pane.search(query(), scope());
}

void SiteFindForm::replaceAll()
{
    if (!ready(true))
        return;
    if (!m_replacement->currentText().isEmpty())
        rememberEntry(m_replacement);
    SiteFindPane &pane = m_owner.pane();
    connect(&pane, &SiteFindPane::busyChanged, this, &SiteFindForm::applyButtons, Qt::UniqueConnection);
    pane.replaceAll(query(), scope());
}

} // namespace vorni
