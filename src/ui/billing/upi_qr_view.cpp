/*
 * Draws a payment code from an image holding one pixel per module, and places it beside the
 * request's details or swaps both for a hint. show_request() and show_hint() toggle the same child
 * widgets, so the panel shows either the code with its texts or the hint. The scale is worked out
 * at each paint, while the size hints follow the module count of the current code.
 */
#include "ui/billing/upi_qr_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace brewnest {

QrCodeView::QrCodeView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("upiQr"));
    // The code keeps its width; it gives up height only when the panel has no more.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void QrCodeView::set_matrix(const QrMatrix &matrix)
{
    modules_ = qr_image(matrix, 1);
    // A new code may have another module count, which changes both size hints, so the layout has
    // to ask again.
    updateGeometry();
    update();
}

QSize QrCodeView::_side_at_least(int px) const
{
    const int modules = std::max(modules_.width(), 1);
    // Rounds up to whole modules: 33 modules and 220 px give 252 / 33 = 7 px each, a side of 231.
    // Without a code the width counts as 1, which avoids dividing by zero and returns px itself.
    const int side = (px + modules - 1) / modules * modules;
    return { side, side };
}

QSize QrCodeView::sizeHint() const { return _side_at_least(PREFERRED_SIDE_PX); }

QSize QrCodeView::minimumSizeHint() const { return _side_at_least(LEAST_SIDE_PX); }

void QrCodeView::paintEvent(QPaintEvent *)
{
    if (modules_.isNull())
        return;
    // Rounds down so the code fits the shorter side: 33 modules in 231 by 200 px get 6 px each, a
    // 198 px square that is then centred. With less than one pixel per module nothing is drawn.
    const int px = std::min(width(), height()) / modules_.width();
    if (px < 1)
        return;
    const int side = px * modules_.width();
    QPainter painter(this);
    // Whole pixels per module, scaled without smoothing: edges stay sharp for the camera.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect((width() - side) / 2, (height() - side) / 2, side, side), modules_);
}

UpiPaymentView::UpiPaymentView(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("upiPayment"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    code_ = new QrCodeView;
    layout->addWidget(code_);

    details_ = new QWidget;
    auto *column = new QVBoxLayout(details_);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    auto plain = [column](const QString &object_name) {
        auto *label = new QLabel;
        label->setObjectName(object_name);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        column->addWidget(label);
        return label;
    };
    plain(QStringLiteral("sectionHint"))->setText(QStringLiteral("Scan with any UPI app"));
    amount_ = plain(QStringLiteral("upiAmount"));
    amount_->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700;"));
    payee_ = plain(QStringLiteral("upiPayee"));
    bill_ = plain(QStringLiteral("sectionHint"));
    column->addStretch();
    layout->addWidget(details_, 1);

    hint_ = new QLabel;
    hint_->setObjectName(QStringLiteral("upiHint"));
    hint_->setTextFormat(Qt::PlainText);
    hint_->setWordWrap(true);
    layout->addWidget(hint_, 1);
}

void UpiPaymentView::show_request(
    const std::string &link, const QString &amount, const QString &payee, const QString &bill)
{
    // Encoded before anything is changed: if the link does not fit, the exception leaves the
    // earlier code, texts and visibility as they were.
    code_->set_matrix(encode_qr(link));
    amount_->setText(amount);
    payee_->setText(payee);
    bill_->setText(bill);
    hint_->hide();
    code_->show();
    details_->show();
    show();
}

void UpiPaymentView::show_hint(const QString &text)
{
    hint_->setText(text);
    code_->hide();
    details_->hide();
    hint_->show();
    show();
}

} // namespace brewnest
