// SPDX-License-Identifier: MIT
#include "window/appwindow.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

using namespace quillory;

class TestAppWindow : public QObject
{
    Q_OBJECT

    // Sends the events of a drag that ends with a drop on `target`; answers whether
    // the drop was accepted.
    static bool dragAndDrop(QWidget *target, const QMimeData &mime)
    {
        // The centre, in the target's own coordinates.
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A drop is only sent when the enter was accepted, as in a real drag, where a widget that
        // refuses the enter gets no drop.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

private slots:
    // A file dropped anywhere on the window, the editor included, reaches the
    // window; a widget that blocks drops (a dialog's backdrop) and other windows
    // keep theirs; text is left to the widget under the pointer.
    void filesDroppedOnTheWindow_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("reported");
        const QUrl md = QUrl::fromLocalFile(QStringLiteral("/tmp/a b.md"));
        // An empty "reported" means no fileDropped signal is expected.
        QTest::newRow("on the editor") << "editor" << QList<QUrl>{md} << "/tmp/a b.md";
        QTest::newRow("on the window") << "window" << QList<QUrl>{md} << "/tmp/a b.md";
        // The web address is skipped and the first local file is reported, not the last.
        QTest::newRow("the first local file of several")
            << "editor"
            << QList<QUrl>{QUrl(QStringLiteral("https://host.example/x.md")), md,
                           QUrl::fromLocalFile(QStringLiteral("/tmp/other.md"))}
            << "/tmp/a b.md";
        QTest::newRow("a web address only")
            << "window" << QList<QUrl>{QUrl(QStringLiteral("https://host.example/x.md"))} << QString();
        QTest::newRow("on a dialog's backdrop") << "backdrop" << QList<QUrl>{md} << QString();
        QTest::newRow("on another window") << "elsewhere" << QList<QUrl>{md} << QString();
    }

    void filesDroppedOnTheWindow()
    {
        QFETCH(QString, where);
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, reported);

        AppWindow window;
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *editor = new QPlainTextEdit(page);
        layout->addWidget(editor);
        window.setPage(page);
        window.resize(400, 300);
        // The backdrop covers the whole window and accepts drops, but carries kBlocksFileDrops, so
        // the window must not take a file dropped on it.
        auto *backdrop = new QWidget(&window);
        backdrop->setAcceptDrops(true);
        backdrop->setProperty(AppWindow::kBlocksFileDrops, true);
        backdrop->setGeometry(window.rect());
        // A separate top-level editor, standing for another window.
        QPlainTextEdit elsewhere;
        window.show();
        elsewhere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QSignalSpy dropped(&window, &AppWindow::fileDropped);
        QMimeData mime;
        mime.setUrls(urls);
        // A plain text edit takes drops on its viewport, so that is where the events go.
        QWidget *target = where == QLatin1String("editor")      ? editor->viewport()
                          : where == QLatin1String("backdrop")  ? backdrop
                          : where == QLatin1String("elsewhere") ? elsewhere.viewport()
                                                                : static_cast<QWidget *>(&window);
        // The return value is not checked; the outcome is judged by the signal and by the editor's
        // text.
        dragAndDrop(target, mime);
        if (reported.isEmpty()) {
            QCOMPARE(dropped.size(), 0);
        } else {
            QCOMPARE(dropped.size(), 1);
            // The first argument of the only emission is the local path, spaces kept as written.
            QCOMPARE(dropped.constFirst().constFirst().toString(), reported);
            // The editor did not also paste the dropped address as text.
            QVERIFY(editor->toPlainText().isEmpty());
        }
    }
};

QTEST_MAIN(TestAppWindow)
#include "tst_appwindow.moc"
