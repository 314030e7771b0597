// SPDX-License-Identifier: MIT
// Qt's own file dialogs, driven as a person drives them: the answer comes back
// to the waiting flow whether the dialog is accepted, cancelled or taken down
// with its window.
#include "platform/qtplatform.h"
#include "support/dialogprobe.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <functional>

using namespace quillory;

namespace {

QFileDialog *shownFileDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class TestQtPlatform : public QObject
{
    Q_OBJECT

private slots:
    void fileDialogsAnswer_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("action"); // "type" a path and Return, "escape", "close parent"
        QTest::addColumn<bool>("chosen");
        QTest::newRow("open: a typed path") << false << "type" << true;
        QTest::newRow("open: Escape") << false << "escape" << false;
        QTest::newRow("open: window closed") << false << "close parent" << false;
        QTest::newRow("save as: a typed path") << true << "type" << true;
        QTest::newRow("save as: Escape") << true << "escape" << false;
        QTest::newRow("save as: window closed") << true << "close parent" << false;
    }
    void fileDialogsAnswer()
    {
        QFETCH(bool, save);
        QFETCH(QString, action);
        QFETCH(bool, chosen);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.md"));
        if (!save) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        auto *window = new QWidget;
        window->show();
        QtPlatform platform;
        auto answer =
            save ? test::start(platform.chooseSaveFile(window, QString(), QStringLiteral("x.md"), QString()))
                 : test::start(platform.chooseOpenFile(window, QString(), QStringLiteral("Markdown (*.md)")));
        QTRY_VERIFY(shownFileDialog());
        QFileDialog *dialog = shownFileDialog();
        QCOMPARE(dialog->windowTitle(), save ? QStringLiteral("Save As") : QStringLiteral("Open"));
        if (action == QLatin1String("type")) {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            // Typed keys would open the name completer's pop-up, which offscreen
            // windows cannot show well; the end-to-end tests type the path.
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        } else if (action == QLatin1String("escape")) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            delete window;
            window = nullptr;
        }
        QTRY_VERIFY(answer->has_value());
        QCOMPARE(answer->value().has_value(), chosen);
        if (chosen) {
            const QFileInfo answered(*answer->value());
            QCOMPARE(answered.fileName(), QStringLiteral("doc.md"));
            QCOMPARE(QFileInfo(answered.absolutePath()).canonicalFilePath(),
                     QFileInfo(dir.path()).canonicalFilePath());
        }
        // The dialog is gone once the answer is in.
        QTRY_VERIFY(!shownFileDialog());
        delete window;
    }
};

QTEST_MAIN(TestQtPlatform)
#include "tst_qtplatform.moc"
