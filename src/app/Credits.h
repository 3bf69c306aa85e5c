#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

class QColor;
class QTextDocument;
class QWidget;

// What the program states about itself: its version text, the credits of what it is built
// with, the website, and the Credits window that shows them in full.
namespace Credits {

// One credited component: its name, what the program uses it for (ending in its licence) and
// the address of its page.
struct Part {
    QString name;
    QString use;
    QString url;

    bool operator==(const Part &) const = default;
};

// The short version (else "Kolvane Beta"), then " (build <build or ?>)".
QString versionString();

// The libraries the program links, and the language's run time and the C library below them.
// Made once.
const QList<Part> &frameworks();
const QList<Part> &openSource();

// The root of the program's website.
QUrl website();

// The credits text, built run by run: in the About form centred and without the version header
// and the copyright line; in the window form with both, left-aligned. Addresses that parse as
// absolute http(s) URLs are links.
std::unique_ptr<QTextDocument> text(bool aboutPanel);
// The same text over other lists in place of frameworks() and openSource().
std::unique_ptr<QTextDocument> text(bool aboutPanel, const QList<Part> &libraries, const QList<Part> &runtime);

// Gives the links of a credits text the colour (the palette's link colour of the view showing it).
void colourLinks(QTextDocument &document, const QColor &colour);

// Shows the Credits window, made on first use and kept (closing hides it).
void show();
// The Credits window once shown; none before.
QWidget *window();

} // namespace Credits
