#pragma once
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace qd {

class TestPanel;
class TrendWindow;
class ValueRecorder;
struct SelectedModule;

// What every panel has for watching its values over time: "记录数据" writes a CSV row at the end of each
// poll tick, "趋势图" opens the trend window. Both sit in the frame they are given.
class PanelRecording : public QObject {
    Q_OBJECT
public:
    PanelRecording(TestPanel* panel, QGroupBox* frame, const SelectedModule* selected);
    ~PanelRecording() override;

    bool isRecording() const;
    QString recordingPath() const;
    // The trend window, made on first use.
    TrendWindow* trendWindow();
    void stopRecording();

    // "<model>_<address>": the start of the names offered for files, safe in a file name.
    QString fileStem() const;
    // "<model>_<address>_<yyyyMMdd-HHmmss>.csv" in the user's documents folder.
    QString proposedFileName(const QDateTime& at = QDateTime::currentDateTime()) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onRecordClicked(bool checked);
    void onTickFinished();
    void failed(const QString& text);

    TestPanel* panel_;
    const SelectedModule* selected_;
    QCheckBox* record_ = nullptr;
    QPushButton* trend_ = nullptr;
    std::unique_ptr<ValueRecorder> recorder_;
    QPointer<TrendWindow> trendWindow_;
};

} // namespace qd
