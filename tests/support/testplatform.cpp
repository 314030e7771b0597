// SPDX-License-Identifier: MIT
#include "support/testplatform.h"

namespace quillory {

// Each instance installs itself as the current Platform on construction. The destructor sets the
// instance to null, whichever object is current then.
TestPlatform::TestPlatform()
{
    Platform::setInstance(this);
}

TestPlatform::~TestPlatform()
{
    Platform::setInstance(nullptr);
}

// Answers are consumed first in, first out. An empty queue answers as a cancel.
QCoro::Task<std::optional<QString>> TestPlatform::chooseOpenFile(QWidget *, QString, QString)
{
    if (openAnswers.empty())
        co_return std::nullopt;
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    co_return answer;
}

QCoro::Task<std::optional<QString>> TestPlatform::chooseSaveFile(QWidget *, QString, QString suggestedName,
                                                                 QString)
{
    // The suggested name is recorded before the queue is checked, so cancelled dialogs are logged
    // too.
    saveSuggestions << suggestedName;
    if (saveAnswers.empty())
        co_return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    co_return answer;
}

QCoro::Task<Platform::PrintOutcome> TestPlatform::printPdf(QWidget *, QByteArray pdf, QString title)
{
    printedPdfs << pdf;
    printedTitles << title;
    // With no queued answer, printing reports the default outcome {true, {}}. The PDF and title
    // are already recorded either way.
    if (printAnswers.empty())
        co_return PrintOutcome{true, {}};
    auto answer = printAnswers.front();
    printAnswers.pop_front();
    co_return answer;
}

bool TestPlatform::openUrl(const QUrl &url)
{
    openedUrls << url;
    return openUrlResult;
}

// Only records the code; the test process keeps running.
void TestPlatform::exit(int code)
{
    exitCodes << code;
}

} // namespace quillory
