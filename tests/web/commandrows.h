#pragma once

#include "harness.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace vorni::test {

// Every markup command and option of the タグ menu, each run through the real main
// window on a new page: the same rows for a page from the HTML5 template (checked
// by tidy, and by Chromium against the classic page) and for a page from the classic
// template.

enum class PageTemplate { Classic, Html5 };

// The text the rows mark up, typed on the empty line of the template's body.
extern const QString kMarker;

// The template files: the one that ships, and the one the README gives for classic pages.
QByteArray html5Template();
QByteArray classicTemplate();

// What Chromium is to find in the two pages a row makes.
enum class Look {
    // The marked element has the same computed style, box and text position in both.
    Same,
    // The classic markup no longer does anything in Chromium (classicCheck says so);
    // the HTML5 page does what the command says (html5Check).
    Html5Only,
};

struct CommandRow
{
    QString name;
    std::function<void(Harness &)> run;
    // The elements compared, as CSS selectors separated by "|" (each taken in both
    // pages); "" for the element that holds the marker.
    QString selectors;
    Look look = Look::Same;
    // JavaScript expressions over el (the element) and doc, true when right.
    QString html5Check;
    QString classicCheck;
    // Added to the page's address, for a jump target.
    QString fragment;
    // Properties left out of the comparison, each row saying why: what quirks mode
    // alone changes, or a difference the HTML5 form makes on purpose. The element's box
    // is "box-x", "box-width" and "box-height".
    QStringList unlike;
};

const QList<CommandRow> &commandRows();

// The pictures, sounds, pages and CSV files the rows pick, written into folder.
void writeAssets(const QString &folder);

// A main window with a new page from the template, the assets beside its program,
// the marker in the body and the caret after it.
std::unique_ptr<Harness> pageWithMarker(PageTemplate kind);

// The page as the editor would save it, in the document's encoding.
QByteArray pageBytes(Harness &h);

} // namespace vorni::test
