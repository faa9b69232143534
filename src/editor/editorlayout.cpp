#include "editor/editorlayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <utility>

namespace vorni {

EditorLayout::EditorLayout(QTextDocument *document) : QPlainTextDocumentLayout(document) {}

void EditorLayout::layOutAlone(const QTextBlock &block)
{
    m_alone = block.blockNumber();
}

void EditorLayout::documentChanged(int from, int removed, int added)
{
    const int alone = std::exchange(m_alone, -1);
    if (alone >= 0) {
        const QTextBlock block = document()->findBlockByNumber(alone);
        // The change as reported begins in the block (it only runs on too far).
        if (block.isValid() && block.contains(from)) {
            block.layout()->clearLayout();
            ensureBlockLayout(block);
            return;
        }
    }
    QPlainTextDocumentLayout::documentChanged(from, removed, added);
}

} // namespace vorni
