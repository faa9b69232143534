#include "dialogs/basefontform.h"

#include "app/quon3.h"
#include "commands/pagekind.h"
#include "commands/selectionedit.h"
#include "dialogkit/keyfilter.h"
#include "markup/html5markup.h"
#include "dialogs/fontsizeform.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace vorni {

BaseFontForm::BaseFontForm(Quon3 &window) : VorniDialog(&window), m_window(window)
{
    setObjectName(QStringLiteral("BaseFontForm"));
    setWindowTitle(QStringLiteral("ベースフォントの変更"));

    auto *scale = new QLabel(kDirectSizeScale, this);
    scale->setObjectName(QStringLiteral("Label1"));
    scale->setTextFormat(Qt::PlainText);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("Slider1"));
    m_slider->setRange(1, 7);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1);
    m_slider->setValue(1);
    m_slider->setMinimumWidth(scale->sizeHint().width() + 16);
    m_slider->setAccessibleName(windowTitle());
    onEnter(*m_slider, [this] { ok(); });
    scale->setBuddy(m_slider);

    QHBoxLayout *buttons = okCancelRow(QStringLiteral("Command1"), [this] { ok(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scale);
    layout->addWidget(m_slider);
    layout->addLayout(buttons);
    fixSize();
}

void BaseFontForm::ok()
{
    m_slider->setFocus();
    const qint16 size = qint16(m_slider->value());
    EditorControl &editor = m_window.editor();
    const QString text = editor.Text();
    if (!isHtml5Page(m_window, text)) {
        editor.setSelText(m_window.markup().BaseFontTag(size));
        hide();
        return;
    }
    // The page's base size is the body's font size; relative sizes count from it.
    m_window.markup().SetBaseFontSize(size);
    const CssDeclaration declaration{QStringLiteral("font-size"), html5::fontSizeKeyword(size)};
    if (const std::optional<StartTag> body = findStartTag(text, QLatin1StringView("body")))
        applyEdit(editor, styleAttributeEdit(text, *body, {declaration}));
    else
        replaceSelection(editor, html5::body(withDeclarations({}, {declaration}), editor.SelText()));
    hide();
}

void BaseFontForm::onCancel()
{
    m_slider->setFocus();
    hide();
}

} // namespace vorni
