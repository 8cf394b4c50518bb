#pragma once

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "face/Controls.h"
#include "platform/ExecuteRight.h"

namespace pallix {

class Desktop;
struct Codeset;
struct LaunchState;

// The drive list: the drives (on Linux the mounted file systems, the root first).
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent);

    // The root folder of the chosen drive, with its trailing separator.
    QString drive() const;
    // Chooses the drive that holds `folder`, without reporting a change.
    void showDriveOf(const QString& folder);

signals:
    void changed();
};

// The folder list: the open folder's ancestors from the root down, then its subfolders.
// Opening an entry (double click or Enter) makes it the list's folder.
class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent);

    QString path() const { return path_; }
    // Opens `folder`; returns false, leaving the list as it was, when it cannot be read.
    bool setPath(const QString& folder);

signals:
    void changed();
    // A folder that was asked for cannot be read.
    void unreadable(const QString& folder);

private:
    void open(QListWidgetItem* item);
    QString path_;
};

// The file list: the files of one folder that match the pattern.
class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent);

    QString path() const { return path_; }
    bool setPath(const QString& folder);
    QString pattern() const { return pattern_; }
    void setPattern(const QString& pattern);
    // The selected file's name (no folder), or empty.
    QString fileName() const;
    // Whether a file is listed under the current pattern. Besides the pattern's extensions
    // (in any letter case), Linux lists files that have the execute right and shell scripts,
    // where the file system keeps that right (not FAT, exFAT or NTFS, where every file has it).
    bool offers(const QString& filePath) const;

    // Whether a folder's files may be offered by their rights (the platform's answer; tests may
    // stand in for a file system that they cannot mount).
    std::function<bool(const QString& folder)> programsByRights = pallix::programsByRights;

signals:
    void pathChanged();
    void fileClicked();

private:
    void refill();
    bool offers(const QFileInfo& file, bool byRights) const;
    QString path_;
    QString pattern_;
    bool refilling_ = false;
};

// The launch-target chooser: picks the application that is started after the codeset being
// saved has been uploaded. It works on the current codeset's LaunchTarget and the launcher's
// LaunchDir; every showing is a fresh window.
class frmDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 438;
    static constexpr int kClientHeight = 361;

    // The lists start in `startFolder` (the program's current folder); navigating in them does
    // not change the program's current folder.
    frmDialog(Codeset& codeset, LaunchState& launch, short winVersion, Desktop& desktop,
              const QString& startFolder);
    ~frmDialog() override;

    short FilePicked = 0;  // -1 once a file of the file list has been clicked

    DriveList* drvDialog;
    FolderList* dirDialog;
    FileList* filDialog;
    QLabel* Label1;
    QLabel* lblFile;
    QPushButton* cmdCancel;
    QPushButton* Command1;
    QPushButton* cmdOK;

    void Form_Load();
    void drvDialog_Change();
    void dirDialog_Change();
    void filDialog_PathChange();
    void filDialog_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void Command1_Click();

    // The file patterns of the Windows 9x family and of every other system.
    static const QString kPattern98;
    static const QString kPattern;

    // The background's drawing that the window shows on its screen.
    QPixmap background() const { return background_.forRatio(devicePixelRatio()); }

protected:
    void paintEvent(QPaintEvent*) override;
    // From the keyboard: Enter on a file takes it as OK does, and on a button clicks it; Escape
    // closes the chooser as its close button does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    Codeset& codeset_;
    LaunchState& launch_;
    short winVersion_;
    Desktop& desktop_;
    QString startFolder_;
    ArtPicture background_;
};

// A folder path with one trailing separator: a root folder ("/", "C:\") already has it.
QString folderWithSeparator(const QString& nativePath);

}  // namespace pallix
