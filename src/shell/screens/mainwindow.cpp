/*
 * Builds and drives the main window: menu bar, toolbar, a client area of header, picture and
 * credit labels, and a status bar with time, date and key indicators. The constructor fills any
 * missing service with its own message boxes, launcher or clock, then hands the commands to a
 * ShellController, which runs every command except Exit. An application-wide event filter
 * re-places the client area and catches F1, Insert and the lock keys, while a one-second timer
 * refreshes the status bar. Closing always goes through FINISH, which asks once and closes all
 * tables when confirmed.
 */
#include "shell/screens/mainwindow.h"

#include "data/session.h"
#include "data/settings.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/desktoplauncher.h"
#include "ui/widgets/dialogbase.h"
#include "ui/widgets/library.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/picturebutton.h"
#include "ui/widgets/screenstyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace bp {

namespace {

// These literals are UTF-8 and are read through u8(), unlike settings values, which go through
// fromCp874.
const char* const kTitlePrefix = "  โปรแกรมควบคุมการผสม สำหรับ ";
const char* const kCredit = "พัฒนาโดย: ฝ่ายวิศวกรรมระบบควบคุม BlendPlant";
const char* const kSupplier = "BlendPlant  ระบบควบคุมและบันทึกข้อมูลการผสมปุ๋ย";

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// A keyboard LED as the kernel shows it; nullopt when it cannot be read.
std::optional<bool> ledState(const QString& suffix) {
    // Matches LED directories whose names end in "::" plus the suffix, such as "input3::capslock"
    // for "capslock"; the first readable brightness file decides the result, and a value above
    // zero means on.
    const QDir leds(u"/sys/class/leds"_s);
    const QStringList names = leds.entryList({u"*::"_s + suffix}, QDir::Dirs | QDir::System);
    for (const QString& n : names) {
        QFile f(leds.filePath(n) + u"/brightness"_s);
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().trimmed().toInt() > 0;
    }
    // No such LED, or none readable, gives nullopt; tick shows that state greyed.
    return std::nullopt;
}

// The exit confirmation dialog.
class FinishDialog final : public DialogBase {
public:
    // OK is the default button, but DialogBase clicks whichever button has focus on Enter, so
    // Enter on Cancel still cancels.
    explicit FinishDialog(QWidget* parent) : DialogBase(u8("  ออกจากโปรแกรม"), parent) {
        setObjectName(u"FINISH"_s);
        auto* layout = new QVBoxLayout(this);
        auto* picture = new QLabel(this);
        picture->setObjectName(u"goodbye"_s);
        picture->setAlignment(Qt::AlignCenter);
        // A missing or unreadable picture leaves the label empty, though it still keeps its 175 by
        // 125 minimum size.
        QPixmap pix(libraryFile(uR"(.\library\goodbye.bmp)"));
        if (!pix.isNull())
            picture->setPixmap(pix);
        picture->setMinimumSize(175, 125);
        layout->addWidget(picture, 0, Qt::AlignHCenter);
        auto* text = new QLabel(u8("คุณต้องการออกจากโปรแกรม"), this);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton(u8("&ตกลง"), this);
        auto* cancel = new QPushButton(u8("&ยกเลิก"), this);
        ok->setObjectName(u"ok"_s);
        cancel->setObjectName(u"cancel"_s);
        ok->setMinimumWidth(110);
        cancel->setMinimumWidth(110);
        ok->setCursor(Qt::PointingHandCursor);
        cancel->setCursor(Qt::PointingHandCursor);
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        buttons->addStretch();
        layout->addLayout(buttons);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        ok->setDefault(true);
    }
};

} // namespace

MainWindow::MainWindow(Settings& settings, Session& session, ShellCommands commands,
                       ShellServices services, QWidget* parent)
    : QMainWindow(parent), settings_(settings), session_(session) {
    // Services left null get instances held in the own* members, which live as long as the window;
    // the raw pointers below then point at whichever object is in use.
    if (!services.prompts)
        ownPrompts_ = std::make_unique<MessageBoxPrompts>(this);
    if (!services.launcher)
        ownLauncher_ = std::make_unique<DesktopLauncher>();
    if (!services.clock)
        ownClock_ = std::make_unique<SystemClock>();
    prompts_ = services.prompts ? services.prompts : ownPrompts_.get();
    launcher_ = services.launcher ? services.launcher : ownLauncher_.get();
    clock_ = services.clock ? services.clock : ownClock_.get();
    // When set, this hook replaces FinishDialog in FINISH.
    confirmExit_ = std::move(services.confirmExit);
    // An empty printerSetup hook gets a default that just runs the system print dialog on a local
    // printer object.
    if (!commands.printerSetup) {
        commands.printerSetup = [this] {
            QPrinter printer;
            QPrintDialog dialog(&printer, this);
            dialog.exec();
        };
    }
    // The controller takes *prompts_ and *launcher_ by reference, so both must be resolved above;
    // it is created before the menus and toolbar, whose actions call runCommand and through it the
    // controller.
    controller_ =
        std::make_unique<ShellController>(settings_, session_, std::move(commands),
                                          std::move(services.rights), *prompts_, *launcher_);

    const ScreenStyle style = styleFromSettings(settings_);
    // This must precede the build steps, because buildClientArea reads screenStyle().font.
    installScreenStyle(style);
    setObjectName(u"OWND"_s);
    // CHLINE from the settings follows the fixed prefix here and is shown again in the header
    // label.
    setWindowTitle(u8(kTitlePrefix) + fromCp874(settings_.CHLINE));
    QIcon icon(u":/blendplant/icon.png"_s);
    if (!icon.isNull())
        setWindowIcon(icon);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, style.background);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    buildMenu();
    buildToolBar();
    buildClientArea();
    buildStatusBar();
    // The filter sees events for every object in the application, not just this window; the
    // destructor removes it again.
    qApp->installEventFilter(this);

    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &MainWindow::tick);
    timer->start(1000);
    // The first tick fills time, date and indicators at once, rather than a second later.
    tick();
}

MainWindow::~MainWindow() {
    // qApp may already be null if the window is destroyed after the application object.
    if (qApp)
        qApp->removeEventFilter(this);
}

void MainWindow::buildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(u"toolbar"_s);
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setCursor(Qt::PointingHandCursor);
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolBar_->setIconSize(QSize(40, 40));
    addToolBar(Qt::TopToolBarArea, toolBar_);
    bool first = true;
    // A separator goes before every button but the first, so N buttons get N-1 separators.
    for (const ToolButtonDef& def : toolbarButtons()) {
        // Each button stands in a group of its own.
        if (!first)
            toolBar_->addSeparator();
        first = false;
        auto* button = new PictureButton(QString::fromUtf8(def.picture), toolBar_);
        // Backslashes become slashes so QFileInfo can split the path; for example
        // ".\library\print.bmp" gives the object name "print".
        button->setObjectName(
            QFileInfo(QString::fromUtf8(def.picture).replace(u'\\', u'/')).completeBaseName());
        button->setToolTip(u8(def.tooltip));
        button->setStatusTip(u8(def.status));
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(40, 40));
        button->setFixedSize(48, 48);
        const Command c = def.command;
        // The command is copied into the lambda, so each button keeps its own command.
        connect(button, &QToolButton::clicked, this, [this, c] { runCommand(c); });
        toolBar_->addWidget(button);
        // The bar makes its tool buttons flat; these keep the raised look.
        button->setAutoRaise(false);
        button->setIconSize(QSize(40, 40));
    }
}

void MainWindow::buildMenu() {
    // fill is a std::function so the lambda can call itself for nested submenus; it captures by
    // reference, itself included, and lives only during buildMenu.
    std::function<void(QMenu*, const std::vector<MenuDef>&)> fill =
        [&](QMenu* menu, const std::vector<MenuDef>& items) {
            for (const MenuDef& item : items) {
                if (!item.children.empty()) {
                    QMenu* sub = menu->addMenu(u8(item.text));
                    sub->menuAction()->setStatusTip(u8(item.status));
                    sub->setToolTipsVisible(false);
                    fill(sub, item.children);
                } else {
                    QAction* a = menu->addAction(u8(item.text));
                    a->setStatusTip(u8(item.status));
                    // A leaf item must carry a command, because the optional is read without a
                    // check.
                    const Command c = *item.command;
                    connect(a, &QAction::triggered, this, [this, c] { runCommand(c); });
                }
                // separatorAfter only works inside menus; top-level bar items ignore it.
                if (item.separatorAfter)
                    menu->addSeparator();
            }
        };
    QMenuBar* bar = menuBar();
    bar->setObjectName(u"BUILDMENU"_s);
    // The bp:: qualifier reaches the menu definitions, since menuBar() alone would name
    // QMainWindow::menuBar.
    for (const MenuDef& item : bp::menuBar()) {
        if (!item.children.empty()) {
            QMenu* sub = bar->addMenu(u8(item.text));
            sub->menuAction()->setStatusTip(u8(item.status));
            fill(sub, item.children);
        } else {
            QAction* a = bar->addAction(u8(item.text));
            a->setStatusTip(u8(item.status));
            const Command c = *item.command;
            connect(a, &QAction::triggered, this, [this, c] { runCommand(c); });
        }
    }
}

void MainWindow::buildClientArea() {
    auto* area = new QWidget(this);
    area->setObjectName(u"client"_s);
    area->setAutoFillBackground(true);
    // The client area speaks in OFONT0; menus and the status bar keep the system font.
    area->setFont(screenStyle().font);
    setCentralWidget(area);

    header_ = new QLabel(fromCp874(settings_.CHLINE), area);
    header_->setObjectName(u"header"_s);
    header_->setAlignment(Qt::AlignCenter);
    header_->setAutoFillBackground(true);
    QPalette hp = header_->palette();
    hp.setColor(QPalette::Window, QColor(0, 0, 40));
    hp.setColor(QPalette::WindowText, Qt::white);
    header_->setPalette(hp);

    picture_ = new QLabel(area);
    picture_->setObjectName(u"picture"_s);
    picture_->setCursor(Qt::PointingHandCursor);
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture_->setScaledContents(false);
    QPixmap pix(libraryFile(uR"(.\LIBRARY\MAIN.BMP)"));
    if (!pix.isNull())
        picture_->setPixmap(pix);

    credit_ = new QLabel(u8(kCredit), area);
    credit_->setObjectName(u"credit"_s);
    credit_->setAlignment(Qt::AlignCenter);
    credit_->setAutoFillBackground(true);
    QPalette cp = credit_->palette();
    cp.setColor(QPalette::Window, Qt::red);
    cp.setColor(QPalette::WindowText, Qt::yellow);
    credit_->setPalette(cp);
    placeClientArea();
}

void MainWindow::placeClientArea() {
    if (!header_)
        return;
    // Before the window is on a screen, this falls back to the primary screen, and to 1024x768
    // when there is no screen at all.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // The screen's size; a window larger than its screen (an offscreen
    // picture of the window) counts as the screen.
    QSize size = s ? s->geometry().size() : QSize(1024, 768);
    // For example, a 1024x768 screen and a 1280x800 frame give 1280x800 here.
    size = size.expandedTo(frameGeometry().size());
    const ClientPlacement p = clientPlacement(size.width(), size.height());
    // The positions count from the top of the client area, which in this
    // toolkit starts under the menu bar and holds the toolbar.
    const int menuBottom =
        menuWidget() && !menuWidget()->isHidden() ? menuWidget()->geometry().bottom() + 1 : 0;
    // mapFrom turns the window point just under the menu bar into central-widget coordinates, so
    // the placement's y = 0 lands at the menu bar's bottom even though the central widget starts
    // lower.
    const QPoint origin = centralWidget()->mapFrom(this, QPoint(0, menuBottom));
    header_->setGeometry(p.header.translated(origin));
    picture_->setGeometry(p.picture.translated(origin));
    credit_->setGeometry(p.credit.translated(origin));
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    auto* supplier = new QLabel(u8(kSupplier), bar);
    supplier->setObjectName(u"supplier"_s);
    supplier->setAlignment(Qt::AlignCenter);
    bar->addWidget(supplier, 1);
    // Each indicator is a permanent widget, so it stays at the right and is not hidden when a
    // status tip replaces the supplier label.
    auto indicator = [bar](const QString& name, int minWidth) {
        auto* l = new QLabel(bar);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setMinimumWidth(minWidth);
        bar->addPermanentWidget(l);
        return l;
    };
    time_ = indicator(u"time"_s, 90);
    date_ = indicator(u"date"_s, 110);
    caps_ = indicator(u"caps"_s, 50);
    num_ = indicator(u"num"_s, 50);
    ins_ = indicator(u"ins"_s, 50);
    // The texts never change; tick shows each state by enabling or greying its label.
    caps_->setText(u"Caps"_s);
    num_->setText(u"Num"_s);
    ins_->setText(u"Ins"_s);
}

void MainWindow::tick() {
    const QDateTime now = clock_->now();
    // Zero-padded 24-hour time, so five past nine and three seconds reads "09:05:03".
    time_->setText(now.time().toString(u"HH:mm:ss"_s));
    date_->setText(now.date().toString(u"dd/MM/yyyy"_s));
    const auto show = [](QLabel* l, std::optional<bool> on) {
        // Unknown state: shown greyed.
        l->setEnabled(on.value_or(false));
    };
    show(caps_, ledState(u"capslock"_s));
    show(num_, ledState(u"numlock"_s));
    // insertMode_ starts true, so Ins shows lit at start.
    show(ins_, insertMode_);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    // Because the filter is application-wide, placement runs only on the central widget's own
    // resizes and moves.
    if (watched == centralWidget() && (e->type() == QEvent::Resize || e->type() == QEvent::Move))
        placeClientArea();
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // F1 with no modifier opens help from any widget of the program and is consumed; F1 with a
        // modifier passes on.
        if (k->key() == Qt::Key_F1 && k->modifiers() == Qt::NoModifier) {
            controller_->help();
            return true;
        }
        if (k->key() == Qt::Key_Insert && k->modifiers() == Qt::NoModifier) {
            // Insert only flips the indicator's flag; the key is not consumed, so the focused
            // widget still gets it.
            insertMode_ = !insertMode_;
            ins_->setEnabled(insertMode_);
        } else if (k->key() == Qt::Key_CapsLock || k->key() == Qt::Key_NumLock) {
            // The lock state is re-read 50 ms after the key press, rather than at once.
            QTimer::singleShot(50, this, &MainWindow::tick);
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void MainWindow::runCommand(Command c) {
    // Exit goes through close(), so it passes closeEvent and FINISH just as the close box does.
    if (c == Command::Exit) {
        close();
        return;
    }
    controller_->run(c);
}

bool MainWindow::FINISH() {
    bool yes = false;
    if (confirmExit_) {
        yes = confirmExit_();
    } else {
        FinishDialog dialog(this);
        yes = dialog.exec() == QDialog::Accepted;
    }
    if (yes)
        session_.workspace().closeAll();
    return yes;
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // confirmed_ makes the question one-shot: after a yes, any later close event is accepted
    // without asking again.
    if (confirmed_ || FINISH()) {
        confirmed_ = true;
        e->accept();
    } else {
        e->ignore();
    }
}

void MainWindow::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    // The base class handles the resize first, since placement reads the window's new frame size.
    placeClientArea();
}

} // namespace bp
