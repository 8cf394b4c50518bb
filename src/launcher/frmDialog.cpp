/*
 * The chooser for the application to launch after upload: a drive list, a folder list and a file
 * list, each following the choice made in the one before, over a label showing the pick and three
 * buttons. A drive change sets the folder list's path, whose changed signal sets the file list's
 * path, whose pathChanged signal retitles the window; clicking a file marks FilePicked and shows
 * its name. OK writes LaunchDir and LaunchTarget into the shared LaunchState and Codeset, "Do Not
 * Launch Application" stores kNoLaunchTarget, and "Keep Current" and Esc close leaving both as
 * they were. Form_Load runs before the signals are connected, so its first paths reach no slot.
 */
#include "frmDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>

#include "face/Controls.h"
#include "platform/Desktop.h"
#include "platform/WindowFlags.h"
#include "state/Codeset.h"
#include "state/LaunchState.h"

namespace pallix {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// An absolute, clean folder path in native form; a root keeps its separator ("/", "C:\").
QString cleanFolder(const QString& folder) {
    return native(
        QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(folder)).absoluteFilePath()));
}

// Listing a folder's entries needs both read and search (executable) rights; the setPath methods
// refuse a folder without them and leave their lists untouched.
bool readableFolder(const QString& folder) {
    const QFileInfo info(QDir::fromNativeSeparators(folder));
    return info.isDir() && info.isReadable() && info.isExecutable();
}

const QColor kListBack(64, 64, 64);
const QColor kListText(192, 255, 192);
const QColor kButtonFace(192, 192, 192);

void listColours(QWidget* control) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, kListBack);
    palette.setColor(QPalette::Window, kListBack);
    palette.setColor(QPalette::Button, kListBack);
    palette.setColor(QPalette::Text, kListText);
    palette.setColor(QPalette::WindowText, kListText);
    palette.setColor(QPalette::ButtonText, kListText);
    control->setPalette(palette);
}

QPushButton* button(QWidget* parent, const QString& caption, QRect geometry, bool greyFace) {
    auto* control = new QPushButton(caption, parent);
    control->setGeometry(geometry);
    control->setFont(designFont(kSansSerif, 9.75, false));
    if (greyFace) {
        QPalette palette = control->palette();
        palette.setColor(QPalette::Button, kButtonFace);
        palette.setColor(QPalette::ButtonText, Qt::black);
        control->setPalette(palette);
    }
    return control;
}

}  // namespace

// Adds the separator only when it is missing, so a root keeps a single one: "/home/a" becomes
// "/home/a/", while "/" and "C:\" stay as they are.
QString folderWithSeparator(const QString& nativePath) {
    const QChar separator = QDir::separator();
    return nativePath.endsWith(separator) ? nativePath : nativePath + separator;
}

// ---- drive list ----

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
    // Several mounted volumes can report the same root, so each root is listed once; the system
    // root is taken out before sorting and put back in front, so it is always the first entry,
    // even when no mounted volume reports it. Each item's data is its own text, which drive()
    // returns.
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const QString root = native(volume.rootPath());
        if (!roots.contains(root)) roots.append(root);
    }
    const QString systemRoot = native(QDir::rootPath());
    roots.removeAll(systemRoot);
    roots.sort(Qt::CaseInsensitive);
    roots.prepend(systemRoot);
    for (const QString& root : roots) addItem(root, root);
    // Fires on every index change except those made under the blocker in showDriveOf.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit changed(); });
}

QString DriveList::drive() const {
    return currentData().toString();
}

// Signals are blocked so that showing the current folder's drive does not run drvDialog_Change,
// which would move the folder list to that drive's root. A root not yet listed, such as a volume
// mounted after the list was built, is added; an empty root leaves index -1, which clears the
// choice.
void DriveList::showDriveOf(const QString& folder) {
    const QString root = native(QStorageInfo(QDir::fromNativeSeparators(folder)).rootPath());
    const QSignalBlocker quiet(this);
    int index = findData(root);
    if (index < 0 && !root.isEmpty()) {
        addItem(root, root);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

// ---- folder list ----

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemActivated, this, &FolderList::open);
}

bool FolderList::setPath(const QString& folder) {
    const QString path = cleanFolder(folder);
    if (!readableFolder(path)) return false;
    const bool changedPath = path != path_;
    path_ = path;

    // The list is rebuilt from scratch: the ancestors from the root down, each indented two spaces
    // per level with the root shown whole, then the folder's subfolders one level deeper. For
    // "/home/a": "/", "  home", "    a", then "      x" for a subfolder x; each item's data is its
    // full native path.
    clear();
    QStringList chain;
    QDir up(QDir::fromNativeSeparators(path_));
    // cdUp fails at the root, so the do-while still takes the root itself into the chain.
    do {
        chain.prepend(native(up.absolutePath()));
    } while (up.cdUp());
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    int depth = 0;
    for (const QString& ancestor : chain) {
        const QString name = depth == 0 ? ancestor : QFileInfo(ancestor).fileName();
        auto* item = new QListWidgetItem(openIcon, QString(depth * 2, u' ') + name, this);
        item->setData(Qt::UserRole, ancestor);
        ++depth;
    }
    // Set before the subfolders are added, so the selected row is the open folder, the last of its
    // chain.
    setCurrentRow(count() - 1);
    const QDir here(QDir::fromNativeSeparators(path_));
    for (const QFileInfo& sub :
         here.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto* item =
            new QListWidgetItem(closedIcon, QString(depth * 2, u' ') + sub.fileName(), this);
        item->setData(Qt::UserRole, native(sub.absoluteFilePath()));
    }
    // Setting the same path again refreshes the list but emits nothing, so the file list is not
    // refilled twice.
    if (changedPath) emit changed();
    return true;
}

// Activating an item (double click or Enter) opens its folder; when it cannot be read, the list
// stays as it was and the folder's path is passed on for the warning.
void FolderList::open(QListWidgetItem* item) {
    if (!item) return;
    const QString folder = item->data(Qt::UserRole).toString();
    if (!setPath(folder)) emit unreadable(folder);
}

// ---- file list ----

FileList::FileList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Clearing the list during refill changes the selection; refilling_ keeps those changes from
    // counting as a pick.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (!refilling_ && !selectedItems().isEmpty()) emit fileClicked();
    });
}

bool FileList::setPath(const QString& folder) {
    const QString path = cleanFolder(folder);
    if (!readableFolder(path)) return false;
    const bool changedPath = path != path_;
    path_ = path;
    refill();
    if (changedPath) emit pathChanged();
    return true;
}

// Before a path is set there is no folder to list, so the pattern is only stored.
void FileList::setPattern(const QString& pattern) {
    pattern_ = pattern;
    if (!path_.isEmpty()) refill();
}

QString FileList::fileName() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->text();
}

bool FileList::offers(const QString& filePath) const {
    const QFileInfo info(QDir::fromNativeSeparators(filePath));
    return offers(info, programsByRights(info.absolutePath()));
}

// The pattern holds wildcards separated by ";", each matched against the whole file name in any
// letter case: with kPattern, "SETUP.EXE" matches "*.exe". A file no wildcard matches is still
// offered when programsByRights holds for its folder and the file ends in ".sh" or is executable.
bool FileList::offers(const QFileInfo& info, bool byRights) const {
    const QString name = info.fileName();
    for (const QString& wildcard : pattern_.split(u';', Qt::SkipEmptyParts)) {
        const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(wildcard),
                                       QRegularExpression::CaseInsensitiveOption);
        if (match.match(name).hasMatch()) return true;
    }
    return byRights &&
           (name.endsWith(QStringLiteral(".sh"), Qt::CaseInsensitive) || info.isExecutable());
}

// Lists files only, by name ignoring case; programsByRights is asked once per folder, not per
// file.
void FileList::refill() {
    refilling_ = true;
    clear();
    const QDir here(QDir::fromNativeSeparators(path_));
    const bool byRights = programsByRights(here.absolutePath());
    for (const QFileInfo& file : here.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (offers(file, byRights)) addItem(file.fileName());
    refilling_ = false;
}

// ---- the chooser ----

const QString frmDialog::kPattern98 = QStringLiteral("*.exe;*.bat;*.pif;*.com;*.lnk;*.pxl");
const QString frmDialog::kPattern = QStringLiteral("*.pif;*.bat;*.exe;*.com;*.pxl");

frmDialog::frmDialog(Codeset& codeset, LaunchState& launch, short winVersion, Desktop& desktop,
                     const QString& startFolder)
    : QWidget(nullptr, Qt::Dialog | kFixedSizeTitleBar),
      codeset_(codeset),
      launch_(launch),
      winVersion_(winVersion),
      desktop_(desktop),
      startFolder_(startFolder) {
    setObjectName(QStringLiteral("frmDialog"));
    setWindowTitle(QStringLiteral("Form2"));
    setFixedSize(kClientWidth, kClientHeight);
    background_ = ArtPicture(QStringLiteral(":/chooser/frmDialog.jpg"));

    drvDialog = new DriveList(this);
    drvDialog->setGeometry(16, 14, 173, 21);
    dirDialog = new FolderList(this);
    dirDialog->setGeometry(14, 44, 176, 216);
    filDialog = new FileList(this);
    filDialog->setGeometry(198, 12, 226, 249);
    for (QWidget* list : {static_cast<QWidget*>(drvDialog), static_cast<QWidget*>(dirDialog),
                          static_cast<QWidget*>(filDialog)})
        listColours(list);

    Label1 = new QLabel(QStringLiteral("Application to Launch after Codeset is Uploaded "), this);
    Label1->setGeometry(74, 270, 288, 14);
    Label1->setFont(designFont(kSansSerif, 8.25, true));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    QPalette white = Label1->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(white);

    lblFile = new QLabel(this);
    lblFile->setGeometry(14, 288, 411, 20);
    lblFile->setFont(designFont(kSansSerif, 9.75, true));
    lblFile->setAlignment(Qt::AlignCenter);
    lblFile->setTextFormat(Qt::PlainText);
    lblFile->setAutoFillBackground(true);
    listColours(lblFile);

    cmdCancel = button(this, QStringLiteral("Do Not Launch Application"), {14, 318, 193, 29}, true);
    Command1 = button(this, QStringLiteral("Keep Current"), {216, 318, 111, 29}, false);
    cmdOK = button(this, QStringLiteral("OK"), {336, 318, 87, 29}, true);

    // A drop-down list is named by its choice where the desktop relates labels to controls
    // (Linux), so the description says what it is as well.
    drvDialog->setAccessibleName(tr("Drive"));
    drvDialog->setAccessibleDescription(tr("Drive"));
    dirDialog->setAccessibleName(tr("Folders"));
    filDialog->setAccessibleName(tr("Applications"));
    lblFile->setAccessibleDescription(tr("Application to launch after the codeset is uploaded"));

    setTabOrder(drvDialog, dirDialog);
    setTabOrder(dirDialog, filDialog);
    setTabOrder(filDialog, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, Command1);

    // Runs before the connections below, so the paths it sets reach none of the slots: Form_Load
    // sets the file list itself, and the title stays "Form2" until the file list's path next
    // changes.
    Form_Load();

    connect(drvDialog, &DriveList::changed, this, &frmDialog::drvDialog_Change);
    connect(dirDialog, &FolderList::changed, this, &frmDialog::dirDialog_Change);
    connect(dirDialog, &FolderList::unreadable, this, [this](const QString& folder) {
        desktop_.message(
            QStringLiteral("The folder %1 cannot be opened.\nChoose another folder.").arg(folder),
            Desktop::Icon::Warning);
    });
    connect(filDialog, &FileList::pathChanged, this, &frmDialog::filDialog_PathChange);
    connect(filDialog, &FileList::fileClicked, this, &frmDialog::filDialog_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmDialog::cmdCancel_Click);
    connect(Command1, &QPushButton::clicked, this, &frmDialog::Command1_Click);
}

frmDialog::~frmDialog() = default;

void frmDialog::Form_Load() {
    // 0 means no file has been clicked since the dialog opened; the label starts with the current
    // target.
    FilePicked = 0;
    lblFile->setText(codeset_.LaunchTarget);
    filDialog->setPattern(winVersion_ == 98 ? kPattern98 : kPattern);
    // The lists open in the program's current folder (or, when that cannot be read, the home
    // folder or the root), without counting as a change of folder.
    for (const QString& folder : {startFolder_, QDir::homePath(), QDir::rootPath()}) {
        // The first of the three folders that can be read is used, and the file list and drive
        // list follow it; when none can, the lists stay empty.
        if (folder.isEmpty() || !dirDialog->setPath(folder)) continue;
        filDialog->setPath(dirDialog->path());
        drvDialog->showDriveOf(dirDialog->path());
        break;
    }
}

void frmDialog::drvDialog_Change() {
    const QString drive = drvDialog->drive();
    // On success the folder list's changed signal carries the new path on to the file list; on
    // failure only the drive choice needs restoring, quietly.
    if (dirDialog->setPath(drive)) return;
    // A drive that cannot be read: the lists stay where they were.
    drvDialog->showDriveOf(dirDialog->path());
    desktop_.message(
        QStringLiteral("The drive %1 cannot be read.\nMake sure it is ready, or choose another "
                       "drive.")
            .arg(drive),
        Desktop::Icon::Warning);
}

void frmDialog::dirDialog_Change() {
    filDialog->setPath(dirDialog->path());
}

void frmDialog::filDialog_PathChange() {
    setWindowTitle(QStringLiteral("Dialog Box - [") + filDialog->path() + QStringLiteral("]"));
}

void frmDialog::filDialog_Click() {
    // Stays -1 after a change of folder, but the refill then clears the selection, so cmdOK_Click
    // finds no file name.
    FilePicked = -1;
    lblFile->setText(filDialog->fileName());
}

void frmDialog::cmdOK_Click() {
    // A file must be chosen in the folder the file list shows: a pick made in another folder
    // does not count, so that the target is never a folder without a file.
    const QString file = filDialog->fileName();
    if (FilePicked == 0 || file.isEmpty()) {
        desktop_.beep();
        return;
    }
    // LaunchDir always ends with a separator, so the target is the two joined: "C:\Games\" and
    // "RUN.EXE" give "C:\Games\RUN.EXE".
    launch_.LaunchDir = folderWithSeparator(filDialog->path());
    codeset_.LaunchTarget = launch_.LaunchDir + file;
    close();
}

void frmDialog::cmdCancel_Click() {
    // kNoLaunchTarget is what StartLaunchTarget and the Launch button take as a codeset without an
    // application.
    codeset_.LaunchTarget = kNoLaunchTarget;
    close();
}

// Closes without touching LaunchTarget or LaunchDir.
void frmDialog::Command1_Click() {
    close();
}

void frmDialog::keyPressEvent(QKeyEvent* event) {
    // Every key is accepted here; Esc closes as "Keep Current" does, and a key for which
    // activatesControl holds in the file list acts as OK.
    event->accept();
    if (event->key() == Qt::Key_Escape)
        close();
    else if (focusWidget() == filDialog && activatesControl(*event))
        cmdOK_Click();
    else if (!clickFocusedButton(*this, *event))
        QWidget::keyPressEvent(event);
}

void frmDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The dark red fill shows wherever the background picture does not cover the window.
    painter.fillRect(rect(), QColor(128, 0, 0));
    background_.draw(painter, {0, 0});
}

}  // namespace pallix
