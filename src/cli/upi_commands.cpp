// tillowave-cli upi-qr: the QR code a customer scans to pay a bill's exact amount by UPI, made
// from the shop's UPI ID in the database, for support staff checking what the counter shows.

#include "cli/arguments.h"
#include "cli/command.h"

#include "billing/upi_intent.h"
#include "core/errors.h"
#include "db/local_db.h"
#include "services/qr_code.h"

#include <QSaveFile>
#include <QString>

namespace brewnest::cli {

namespace {

constexpr int PNG_MODULE_PX = 8;

int run_upi_qr(const std::vector<std::string> &args, std::ostream &out)
{
    const Arguments parsed = parse_arguments(args, { "--amount", "--bill", "--db", "--out" }, 0);
    const Decimal amount = parse_decimal_argument("--amount", parsed.required("--amount"));
    const std::string bill = parsed.required("--bill");
    const std::string png = parsed.required("--out");
    const LocalDB db(parsed.required("--db"));
    const std::string vpa = db.setting_or(SETTING_UPI_VPA, "");
    if (vpa.empty())
        throw UserError(
            "no UPI ID is set for this shop (Admin → Receipt, or settings set upi_vpa NAME@BANK)");
    const std::string link = upi_payment_link(vpa, db.setting_or(SETTING_UPI_PAYEE_NAME, ""), amount, bill);
    QSaveFile file(QString::fromStdString(png));
    if (!file.open(QIODevice::WriteOnly) || !qr_image(encode_qr(link), PNG_MODULE_PX).save(&file, "PNG")
        || !file.commit())
        throw UserError("cannot write " + png + ": " + file.errorString().toStdString());
    out << link << "\n";
    return 0;
}

const CommandRegistration upi_qr { { "upi-qr", "--amount AMOUNT --bill NUMBER --db PATH --out PNG",
    "QR code of the UPI payment of AMOUNT for bill NUMBER to the shop's UPI ID; prints the link",
    run_upi_qr } };

} // namespace

} // namespace brewnest::cli
