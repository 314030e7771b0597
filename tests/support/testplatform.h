// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <deque>

namespace quillory {

// A platform whose dialogs answer from queues the test fills, and which records
// what the application asked of it. Installs itself for its lifetime.
class TestPlatform : public Platform
{
public:
    TestPlatform();
    ~TestPlatform() override;

    // Next answers of the file dialogs; an empty optional is a cancel.
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<PrintOutcome> printAnswers;
    bool openUrlResult = true;

    // What was asked.
    QStringList saveSuggestions;
    QList<QByteArray> printedPdfs;
    QStringList printedTitles;
    QList<QUrl> openedUrls;
    QList<int> exitCodes;

    QCoro::Task<std::optional<QString>> chooseOpenFile(QWidget *parent, QString title,
                                                       QString filter) override;
    QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget *parent, QString title, QString suggestedName,
                                                       QString filter) override;
    QCoro::Task<PrintOutcome> printPdf(QWidget *parent, QByteArray pdf, QString title) override;
    bool openUrl(const QUrl &url) override;
    void exit(int code) override;
};

} // namespace quillory
