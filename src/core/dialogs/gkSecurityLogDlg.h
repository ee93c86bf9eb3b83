#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace Wardwright {

class AuditTrailModel;

// The "Security Log" window: the audit trail of the application as a table, the newest
// first, loaded as it scrolls; filters by time, the user who acted, the user affected,
// the kind of event and a text; columns sortable and resizable; Export CSV... writes what
// passes the filters, Verify walks the chain and shows its verdict. Owns its model.
class WARDWRIGHT_CORE_EXPORT TdlgSecurityLog : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgSecurityLog(AuditTrailModel *model, QWidget *parent = nullptr);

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

    AuditTrailModel *model() const { return m_model; }
    // Writes the CSV of what passes the filters to fileName; false (with a message
    // shown) when it cannot be written.
    bool exportCsv(const QString &fileName);
    // The verdict of the chain as the message Verify shows.
    QString verdictText() const;

private:
    void applyFilter();
    void exportClicked();

    AuditTrailModel *m_model;
};

} // namespace Wardwright
