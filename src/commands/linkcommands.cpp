#include "app/install.h"
#include "app/quon3.h"
#include "base/messages.h"
#include "commands/pagekind.h"
#include "dialogs/addressform.h"
#include "dialogs/jumpform.h"
#include "markup/html5markup.h"

#include <QAction>

namespace vorni {

namespace {

// The texts AddressForm leaves after Cancel (or an untouched OK): nothing to write.
bool isNoAddress(const QString &address)
{
    return address.isEmpty() || address == QLatin1String("http://") || address == QLatin1String("ftp://");
}

// Puts markup in place of the selection; an empty result would only delete the
// selected text, so it leaves the document alone.
void replaceSelection(Quon3 &w, const QString &markup)
{
    if (markup.isEmpty())
        return;
    w.editor().setSelText(markup);
}

void jumpTarget(Quon3 &w)
{
    const QString keyword = w.platform().prompt->ask(&w, messages::askJumpKeyword(),
                                                     QStringLiteral("Vorni"), QString());
    if (keyword.isEmpty())
        return;
    EditorControl &e = w.editor();
    e.setSelText(isHtml5Page(w) ? html5::jumpTarget(keyword, e.SelText()) : MarkupModule::AnchorName(keyword, e.SelText()));
    w.action(QStringLiteral("mnuLinkJump"))->setEnabled(true);
}

void jumpLink(Quon3 &w)
{
    w.platform().modal->runModal(w.dialogs().ensure<JumpForm>(w));
    // The close box may have destroyed it: a new one reads as the empty keyword.
    const QString keyword = w.dialogs().ensure<JumpForm>(w).text();
    EditorControl &e = w.editor();
    replaceSelection(w, MarkupModule::LinkTag(QLatin1Char('#') + keyword, e.SelText()));
}

void fileLink(Quon3 &w)
{
    CommonDialog &picker = w.commonDialog();
    CancelErrorScope scope(picker);
    picker.Filter = documentFilter();
    picker.ShowOpen();
    const QString target = referenceTo(w, picker.FileName);
    EditorControl &e = w.editor();
    replaceSelection(w, MarkupModule::LinkTag(target, e.SelText()));
}

void urlLink(Quon3 &w)
{
    w.dialogs().ensure<AddressForm>(w).resetToFirstEntry();
    w.platform().modal->runModal(w.dialogs().ensure<AddressForm>(w));
    const QString url = w.dialogs().ensure<AddressForm>(w).text();
    if (isNoAddress(url))
        return;
    EditorControl &e = w.editor();
    replaceSelection(w, MarkupModule::LinkTag(url, e.SelText()));
}

void addressElement(Quon3 &w)
{
    w.platform().modal->runModal(w.dialogs().ensure<AddressForm>(w));
    const QString address = w.dialogs().ensure<AddressForm>(w).text();
    if (isNoAddress(address))
        return;
    w.editor().setSelText(MarkupModule::WrapAddress(address));
}

} // namespace

void installLinkCommands(Quon3 &w)
{
    w.setHandler(QStringLiteral("mnuLinkKey"), [&w] { jumpTarget(w); });
    w.setHandler(QStringLiteral("mnuLinkJump"), [&w] { jumpLink(w); });
    w.setHandler(QStringLiteral("mnuLink"), [&w] { fileLink(w); });
    w.setHandler(QStringLiteral("mnuLinkURL"), [&w] { urlLink(w); });
    w.setHandler(QStringLiteral("mnuAddress"), [&w] { addressElement(w); });
}

} // namespace vorni
