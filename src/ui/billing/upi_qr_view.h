#pragma once
// The UPI payment code of the open order in the order panel: the customer scans it across the
// counter and their app opens with the shop's UPI ID and the bill's exact amount filled in.

#include "services/qr_code.h"

#include <QFrame>
#include <QImage>
#include <QString>
#include <QWidget>

#include <string>

class QLabel;

namespace brewnest {

// A QR code drawn at the largest whole number of pixels per module that fits, quiet zone
// included, so every module stays sharp however much room the layout gives it.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    // Sides the code asks for, quiet zone included: the preferred one scans from a metre away
    // on a counter screen; the least, for screens too low for it, from an arm's length.
    static constexpr int PREFERRED_SIDE_PX = 220;
    static constexpr int LEAST_SIDE_PX = 140;

    explicit QrCodeView(QWidget *parent = nullptr);

    void set_matrix(const QrMatrix &matrix);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The smallest side of whole modules that is at least `px`.
    QSize _side_at_least(int px) const;

    QImage modules_; // one pixel per module, quiet zone included
};

// The code with the amount and the payee beside it, or a line saying why there is no code.
class UpiPaymentView : public QFrame {
    Q_OBJECT
public:
    explicit UpiPaymentView(QWidget *parent = nullptr);

    // The code of `link`, a request for `amount` to `payee` under `bill` (all shown as
    // plain text). Throws UserError when the link does not fit in a QR code.
    void show_request(
        const std::string &link, const QString &amount, const QString &payee, const QString &bill);
    void show_hint(const QString &text);

private:
    QrCodeView *code_ = nullptr;
    QWidget *details_ = nullptr;
    QLabel *amount_ = nullptr;
    QLabel *payee_ = nullptr;
    QLabel *bill_ = nullptr;
    QLabel *hint_ = nullptr;
};

} // namespace brewnest
