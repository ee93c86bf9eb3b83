#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace Wardwright {

class AccessReviewModel;
class AuditTrailModel;

// The "Security Log" window. Its first page is the audit trail of the application as a
// table, the newest first, loaded as it scrolls; filters by time, the user who acted, the
// user affected, the kind of event and a text; columns sortable and resizable; Export
// CSV... writes what passes the filters, Verify walks the chain and shows its verdict. Its
// second page, "Who can do what", is the access review: users against rights, filtered by
// user, group and category, exported as CSV. Owns its models.
class WARDWRIGHT_CORE_EXPORT TdlgSecurityLog : public QDialog
{
    Q_OBJECT

public:
    TdlgSecurityLog(AuditTrailModel *model, AccessReviewModel *review, QWidget *parent = nullptr);

    QTabWidget *tabPages;

    QCheckBox *chkFrom;
    QDateTimeEdit *edtFrom;
    QCheckBox *chkTo;
    QDateTimeEdit *edtTo;
    QLineEdit *edtActor;
    QLineEdit *edtTarget;
    QComboBox *cbxKind;
    QLineEdit *edtText;
    QTableView *tblRecords;
    QLabel *lblCount;
    QPushButton *btnExport;
    QPushButton *btnVerify;
    QPushButton *btnClose;

    QLineEdit *edtReviewUser;
    QComboBox *cbxReviewGroup;
    QComboBox *cbxReviewCategory;
    QTableView *tblReview;
    QPushButton *btnReviewExport;

    AuditTrailModel *model() const { return m_model; }
    AccessReviewModel *review() const { return m_review; }
    // Writes the CSV of what passes the filters of the log (or of the review) to fileName;
    // false (with a message shown) when it cannot be written.
    bool exportCsv(const QString &fileName);
    bool exportReviewCsv(const QString &fileName);
    // The verdict of the chain as the message Verify shows.
    QString verdictText() const;

private:
    QWidget *makeLogPage();
    QWidget *makeReviewPage();
    void applyFilter();
    void applyReviewFilter();
    // Asks for a file name and writes to it.
    void exportClicked(const std::function<bool(const QString &)> &write, const QString &suggested);

    AuditTrailModel *m_model;
    AccessReviewModel *m_review;
};

} // namespace Wardwright
