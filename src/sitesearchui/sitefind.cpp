#include "sitesearchui/sitefind.h"

#include "app/install.h"
#include "app/quon3.h"
#include "sitesearchui/sitefindform.h"
#include "sitesearchui/sitefindpane.h"

#include <QDockWidget>

namespace vorni {

SiteFind::SiteFind(Quon3 &window)
    : QObject(&window), m_window(window), m_folders(makeQtFolderPicker()), m_launcher(makeProcessLauncher())
{
    setObjectName(QStringLiteral("SiteFind"));
}

SiteFind::~SiteFind() = default;

SiteFind *SiteFind::of(Quon3 &window)
{
    return window.findChild<SiteFind *>(QStringLiteral("SiteFind"), Qt::FindDirectChildrenOnly);
}

SiteFindForm *SiteFind::formIfAny() const
{
    return m_form;
}

SiteFindPane *SiteFind::paneIfAny() const
{
    return m_pane;
}

void SiteFind::open()
{
    if (!m_form) {
        m_form = new SiteFindForm(m_window, *this);
        // The close box forgets the dialog; the pane and its rows stay.
        connect(m_form, &VorniDialog::closedByCloseBox, m_form, &QObject::deleteLater);
    }
    const QString selected = m_window.editor().SelText();
    if (!selected.isEmpty() && !selected.contains(QLatin1Char('\n')) && !selected.contains(QLatin1Char('\r')))
        m_form->setSearchText(selected);
    m_form->show();
    m_form->raise();
    m_form->activateWindow();
}

SiteFindPane &SiteFind::pane()
{
    if (!m_pane) {
        m_dock = new QDockWidget(QStringLiteral("フォルダ内の検索結果"), &m_window);
        m_dock->setObjectName(QStringLiteral("SiteFindDock"));
        m_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
        m_pane = new SiteFindPane(m_window, *this, m_dock);
        m_dock->setWidget(m_pane);
        m_window.addDockWidget(Qt::BottomDockWidgetArea, m_dock);
    }
    m_dock->show();
    return *m_pane;
}

void installSiteFind(Quon3 &w)
{
    auto *siteFind = new SiteFind(w);
    w.setHandler(QStringLiteral("mnuSiteFind"), [siteFind] { siteFind->open(); });
}

} // namespace vorni
