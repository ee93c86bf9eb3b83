/*
 * Builds the security log window from two pages around an audit-trail model and an access-review
 * model, and turns every change of a filter widget into a new filter on the matching model.
 * Log-page edits go through applyFilter, which also refreshes the record count below the tabs, and
 * review-page edits go through applyReviewFilter. Both export buttons reach exportClicked with a
 * writer, and each writer hands its model's writeCsv to saveFile, which writes through QSaveFile
 * so that a failed export leaves no partial file. Verify asks the log model for its verdict afresh
 * each time.
 */
#include <Wardwright/gkSecurityLogDlg.h>

#include <Wardwright/accessreviewmodel.h>
#include <Wardwright/audittrailmodel.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/mnemonic_p.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace Wardwright {

TdlgSecurityLog::TdlgSecurityLog(AuditTrailModel *model, AccessReviewModel *review, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_review(review)
{
    // Reparenting hands both models to the dialog, which deletes them with itself; both are
    // dereferenced throughout, so neither may be null.
    m_model->setParent(this);
    m_review->setParent(this);
    setObjectName(u"dlgSecurityLog"_qs);
    setWindowTitle(tr("Security Log"));
    setSizeGripEnabled(true);
    resize(900, 520);

    tabPages = new QTabWidget(this);
    // The pages come first because applyFilter and applyReviewFilter read their widgets; the
    // filter signals connected inside them fire only on user edits, after lblCount exists.
    tabPages->addTab(makeLogPage(), tr("&Log"));
    tabPages->addTab(makeReviewPage(), tr("&Who can do what"));
    lblCount = new QLabel(this);
    btnClose = new QPushButton(tr("Close"), this);
    btnClose->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblCount, 1);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabPages, 1);
    layout->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // The first filters are applied by hand because no signal has fired yet; this fills the count
    // label and gives both models the dialog's initial filters at once.
    applyFilter();
    applyReviewFilter();
    // Centres the dialog on the parent's top-level window: a window centred at (1000, 600) and a
    // 900 by 520 dialog, whose rect().center() is (449, 259), give a position of (551, 341).
    if (parent)
        move(parent->window()->geometry().center() - rect().center());
}

QWidget *TdlgSecurityLog::makeLogPage()
{
    auto *page = new QWidget(this);
    chkFrom = new QCheckBox(tr("&From"), page);
    // The range defaults to the last seven days through tomorrow, but both edits start disabled
    // and applyFilter ignores them until their box is ticked.
    edtFrom = new QDateTimeEdit(QDateTime::currentDateTime().addDays(-7), page);
    chkTo = new QCheckBox(tr("&To"), page);
    edtTo = new QDateTimeEdit(QDateTime::currentDateTime().addDays(1), page);
    for (QDateTimeEdit *edit : {edtFrom, edtTo}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(u"yyyy-MM-dd HH:mm"_qs);
        edit->setEnabled(false);
    }
    edtActor = new QLineEdit(page);
    edtActor->setPlaceholderText(tr("anybody"));
    edtTarget = new QLineEdit(page);
    edtTarget->setPlaceholderText(tr("anybody"));
    cbxKind = new QComboBox(page);
    // The first entry carries empty data, while each kind carries its own string, which
    // applyFilter passes on as the kind.
    cbxKind->addItem(tr("every event"), QString());
    for (const QString &kind :
         {AuditKind::LogonSucceeded, AuditKind::LogonFailed, AuditKind::LoggedOff, AuditKind::UserAdded,
          AuditKind::UserRemoved, AuditKind::GroupChanged, AuditKind::RightGranted, AuditKind::RightRevoked,
          AuditKind::PasswordChanged, AuditKind::PasswordReset, AuditKind::EditorOpened, AuditKind::EditorClosed,
          AuditKind::StoreUnreadable, AuditKind::StaleWrite, AuditKind::CommandRefused, AuditKind::Retention})
        cbxKind->addItem(kind, kind);
    edtText = new QLineEdit(page);
    edtText->setPlaceholderText(tr("any text"));
    edtText->setClearButtonEnabled(true);

    auto *filters = new QGridLayout;
    filters->addWidget(chkFrom, 0, 0);
    filters->addWidget(edtFrom, 0, 1);
    filters->addWidget(chkTo, 1, 0);
    filters->addWidget(edtTo, 1, 1);
    // Each label becomes the buddy of its field, so its & shortcut moves the focus there; the
    // label takes the given column and the field takes the next one.
    const auto addLabelled = [&](const QString &text, QWidget *field, int row, int column) {
        auto *label = new QLabel(text, page);
        label->setBuddy(field);
        filters->addWidget(label, row, column);
        filters->addWidget(field, row, column + 1);
    };
    addLabelled(tr("&User:"), edtActor, 0, 2);
    addLabelled(tr("&Affected:"), edtTarget, 1, 2);
    addLabelled(tr("&Event:"), cbxKind, 0, 4);
    addLabelled(tr("&Search:"), edtText, 1, 4);
    // Only the columns holding the text fields and the event box stretch: columns 3 and 5.
    filters->setColumnStretch(3, 1);
    filters->setColumnStretch(5, 1);

    tblRecords = new QTableView(page);
    tblRecords->setModel(m_model);
    tblRecords->setSortingEnabled(true);
    // Sorted descending on column 0 at first, which the widths below make the widest at 140,
    // against 105 for columns 1 to 5.
    tblRecords->sortByColumn(0, Qt::DescendingOrder);
    tblRecords->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblRecords->setAlternatingRowColors(true);
    tblRecords->setWordWrap(false);
    tblRecords->verticalHeader()->hide();
    tblRecords->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    tblRecords->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    tblRecords->horizontalHeader()->setStretchLastSection(true);
    for (int column : {0, 1, 2, 3, 4, 5})
        tblRecords->setColumnWidth(column, column == 0 ? 140 : 105);

    btnExport = new QPushButton(tr("Export CSV..."), page);
    btnVerify = new QPushButton(tr("&Verify"), page);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnExport);
    buttons->addWidget(btnVerify);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(filters);
    layout->addWidget(tblRecords, 1);
    layout->addLayout(buttons);

    connect(chkFrom, &QCheckBox::toggled, edtFrom, &QWidget::setEnabled);
    connect(chkTo, &QCheckBox::toggled, edtTo, &QWidget::setEnabled);
    // Every filter change, including each keystroke in the three text boxes, reruns applyFilter in
    // full.
    for (QCheckBox *box : {chkFrom, chkTo})
        connect(box, &QCheckBox::toggled, this, &TdlgSecurityLog::applyFilter);
    for (QDateTimeEdit *edit : {edtFrom, edtTo})
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, &TdlgSecurityLog::applyFilter);
    for (QLineEdit *edit : {edtActor, edtTarget, edtText})
        connect(edit, &QLineEdit::textChanged, this, &TdlgSecurityLog::applyFilter);
    connect(cbxKind, &QComboBox::currentIndexChanged, this, &TdlgSecurityLog::applyFilter);
    connect(btnExport, &QPushButton::clicked, this, [this] {
        exportClicked([this](const QString &name) { return exportCsv(name); }, u"security-log.csv"_qs);
    });
    connect(btnVerify, &QPushButton::clicked, this, [this] { DialogService::showMessage(verdictText()); });
    return page;
}

QWidget *TdlgSecurityLog::makeReviewPage()
{
    auto *page = new QWidget(this);
    edtReviewUser = new QLineEdit(page);
    edtReviewUser->setPlaceholderText(tr("anybody"));
    cbxReviewGroup = new QComboBox(page);
    cbxReviewGroup->addItem(tr("every group"), QString());
    // Each group's item shows and carries the same string, after a first entry with empty data.
    for (const QString &group : {u"users"_qs, u"power-users"_qs, u"supervisors"_qs, u"supervisor"_qs})
        cbxReviewGroup->addItem(group, group);
    cbxReviewCategory = new QComboBox(page);
    cbxReviewCategory->addItem(tr("every category"), QString());
    // Categories come from the review model; each item shows displayedCaption of its category,
    // while its data keeps the category itself for applyReviewFilter.
    for (const QString &category : m_review->categories())
        cbxReviewCategory->addItem(displayedCaption(category), category);
    auto *filters = new QHBoxLayout;
    const auto addLabelled = [&](const QString &text, QWidget *field) {
        auto *label = new QLabel(text, page);
        label->setBuddy(field);
        filters->addWidget(label);
        filters->addWidget(field, 1);
    };
    addLabelled(tr("U&ser:"), edtReviewUser);
    addLabelled(tr("&Group:"), cbxReviewGroup);
    addLabelled(tr("&Category:"), cbxReviewCategory);

    tblReview = new QTableView(page);
    tblReview->setModel(m_review);
    tblReview->verticalHeader()->hide();
    tblReview->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    tblReview->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    btnReviewExport = new QPushButton(tr("Export CSV..."), page);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(tr("Marked \"%1\": no other member of the group holds the right.")
                                      .arg(AccessReviewModel::OwnMark),
                                  page),
                       1);
    buttons->addWidget(btnReviewExport);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(filters);
    layout->addWidget(tblReview, 1);
    layout->addLayout(buttons);

    connect(edtReviewUser, &QLineEdit::textChanged, this, &TdlgSecurityLog::applyReviewFilter);
    for (QComboBox *box : {cbxReviewGroup, cbxReviewCategory})
        connect(box, &QComboBox::currentIndexChanged, this, &TdlgSecurityLog::applyReviewFilter);
    connect(btnReviewExport, &QPushButton::clicked, this, [this] {
        exportClicked([this](const QString &name) { return exportReviewCsv(name); }, u"access-review.csv"_qs);
    });
    return page;
}

void TdlgSecurityLog::applyFilter()
{
    AuditFilter filter;
    if (chkFrom->isChecked())
        filter.from = edtFrom->dateTime();
    if (chkTo->isChecked())
        filter.to = edtTo->dateTime();
    // Actor and target are trimmed, but the search text is passed as typed, so its leading or
    // trailing blanks reach the model.
    filter.actor = edtActor->text().trimmed();
    filter.target = edtTarget->text().trimmed();
    filter.kind = cbxKind->currentData().toString();
    filter.text = edtText->text();
    m_model->setFilter(filter);
    // The %n form counts the matching records: with 3 matches and no translation, the label reads
    // "3 record(s)".
    lblCount->setText(tr("%n record(s)", nullptr, int(m_model->matchingCount())));
}

namespace {

// Writes a file whole or not at all; a failure is shown with message (%1 the file, %2 the
// reason).
bool saveFile(const QString &fileName, const std::function<bool(QIODevice &)> &write, const QString &message)
{
    QSaveFile file(fileName);
    // The || chain stops at the first failure. Write never runs when open fails, and commit is
    // skipped when write returns false, so the uncommitted QSaveFile discards its temporary file
    // and the target stays as it was.
    if (!file.open(QIODevice::WriteOnly) || !write(file) || !file.commit()) {
        DialogService::showMessage(message.arg(fileName, file.errorString()));
        return false;
    }
    return true;
}

} // namespace

bool TdlgSecurityLog::exportCsv(const QString &fileName)
{
    return saveFile(fileName, [this](QIODevice &file) { return m_model->writeCsv(file); },
                    tr("The security log cannot be written to %1: %2"));
}

QString TdlgSecurityLog::verdictText() const
{
    // verify runs on every call, so each Verify click checks the chain as it stands.
    const AuditVerdict verdict = m_model->verify();
    if (verdict.ok)
        return tr("The security log is whole: its %n record(s) follow one another as they were written.", nullptr,
                  int(verdict.records));
    return tr("The security log was changed after it was written: %1.").arg(verdict.reason);
}

void TdlgSecurityLog::applyReviewFilter()
{
    // The user text is trimmed; group and category come from the items' data, which is empty for
    // the first entry of each box.
    m_review->setFilter(edtReviewUser->text().trimmed(), cbxReviewGroup->currentData().toString(),
                        cbxReviewCategory->currentData().toString());
}

bool TdlgSecurityLog::exportReviewCsv(const QString &fileName)
{
    return saveFile(fileName, [this](QIODevice &file) { return m_review->writeCsv(file); },
                    tr("The access review cannot be written to %1: %2"));
}

void TdlgSecurityLog::exportClicked(const std::function<bool(const QString &)> &write, const QString &suggested)
{
    const QString fileName = QFileDialog::getSaveFileName(this, tr("Export CSV"), suggested, tr("CSV files (*.csv)"));
    // An empty name means the file dialog was cancelled, so nothing is written; the writer's
    // result is not used here, since saveFile has already shown any failure.
    if (!fileName.isEmpty())
        write(fileName);
}

} // namespace Wardwright
