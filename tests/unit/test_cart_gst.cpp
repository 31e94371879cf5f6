/*
 * Pins the arithmetic of the cart and of tax-inclusive GST down to the written text of each
 * amount. The cart tests follow lines through merging, editing and totalling. The GST tests start
 * with the split of one amount, go on to the tax of a whole bill and the printed rows, and end by
 * comparing the split with a plain division over many amounts. Rounding is half to even to two
 * places, and several cases exist only to show where it happens.
 */
#include "billing/cart.h"
#include "billing/gst.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using brewnest::bill_gst_receipt_rows;
using brewnest::bill_gst_tax;
using brewnest::Cart;
using brewnest::CartLine;
using brewnest::Decimal;
using brewnest::gst_breakdown;

namespace {

Decimal d(const char *text)
{
    return Decimal::parse(text);
}

std::optional<Decimal> rate(const char *text)
{
    return Decimal::parse(text);
}

// The price is kept as text, so a comparison also sees its written form: "12" and "12.00" would
// differ here though they are equal as decimals.
struct CartLook {
    std::string name;
    std::string price;
    std::int64_t qty;
};

std::vector<CartLook> look(const Cart &cart)
{
    std::vector<CartLook> out;
    for (const CartLine &line : cart.lines)
        out.push_back({ line.item_name, line.unit_price.to_string(), line.qty });
    return out;
}

// This and the stream operator must stay in the namespace of CartLook, where argument-dependent
// lookup finds them for the vector comparison and for GoogleTest's failure output.
bool operator==(const CartLook &a, const CartLook &b)
{
    return a.name == b.name && a.price == b.price && a.qty == b.qty;
}

std::ostream &operator<<(std::ostream &out, const CartLook &l)
{
    return out << l.name << "@" << l.price << "x" << l.qty;
}

} // namespace

TEST(CartAdd, MergesBySameIdOrByNameAndPriceForLinesWithoutId)
{
    Cart cart;
    cart.add(std::string("tea"), "SMALL TEA", d("12"));
    cart.add(std::string("tea"), "SMALL TEA", d("12"));
    // The id alone decides: another name, price and rate still add to the first line, which keeps
    // its own values and reaches 1 + 1 + 1 = 3.
    cart.add(std::string("tea"), "renamed", d("99"), 1, rate("18"));
    EXPECT_EQ(look(cart), (std::vector<CartLook> { { "SMALL TEA", "12", 3 } }));
    EXPECT_EQ(cart.lines[0].gst_rate, std::nullopt) << "a merged line keeps its own rate";

    // Different ids, same name and price: two lines.
    cart.add(std::string("tea-2"), "SMALL TEA", d("12"));
    EXPECT_EQ(cart.lines.size(), 2u);

    // No id (none or empty): merges with the first line of equal name and price, id or not.
    cart.add(std::nullopt, "SMALL TEA", d("12.00"), 2);
    cart.add(std::string(), "SMALL TEA", d("12"));
    EXPECT_EQ(look(cart), (std::vector<CartLook> { { "SMALL TEA", "12", 6 }, { "SMALL TEA", "12", 1 } }));

    // Without an id, a different price or name is a new line; a line without id never
    // takes units of an item with an id.
    cart.add(std::nullopt, "SMALL TEA", d("12.5"));
    // Names are compared with case, so this opens a new line.
    cart.add(std::nullopt, "small tea", d("12"));
    cart.add(std::nullopt, "OPEN ITEM", d("30"), 1, rate("0"));
    // Same name and price as the line before, but the id keeps it apart, so the list ends with two
    // equal-looking lines.
    cart.add(std::string("open"), "OPEN ITEM", d("30"));
    EXPECT_EQ(look(cart),
        (std::vector<CartLook> { { "SMALL TEA", "12", 6 }, { "SMALL TEA", "12", 1 },
            { "SMALL TEA", "12.5", 1 }, { "small tea", "12", 1 }, { "OPEN ITEM", "30", 1 },
            { "OPEN ITEM", "30", 1 } }));
    // An explicit rate of 0 must survive as such; turned into no rate, the line would be taxed at
    // the shop's default.
    EXPECT_EQ(cart.lines[4].gst_rate, rate("0"));
}

TEST(CartEdit, SetQtyAndRemoveIgnoreIndexesOutsideTheList)
{
    Cart cart;
    cart.add(std::string("a"), "A", d("10"));
    cart.add(std::string("b"), "B", d("20"));
    cart.add(std::string("c"), "C", d("30"));

    // Index 3 is the first one past the end. Both quantities are tried because 5 would change a
    // line and 0 would remove one.
    for (int index : { -1, 3, 100 }) {
        cart.set_qty(index, 5);
        cart.set_qty(index, 0);
        cart.remove(index);
    }
    EXPECT_EQ(cart.lines.size(), 3u);

    cart.set_qty(1, 4);
    EXPECT_EQ(cart.lines[1].qty, 4);
    // A quantity of zero removes the line and moves the later ones up, so index 1 now means C. An
    // index held from before such a call must not be reused.
    cart.set_qty(0, 0);
    EXPECT_EQ(look(cart), (std::vector<CartLook> { { "B", "20", 4 }, { "C", "30", 1 } }));
    cart.set_qty(1, -2);
    EXPECT_EQ(look(cart), (std::vector<CartLook> { { "B", "20", 4 } }));
    cart.remove(0);
    EXPECT_TRUE(cart.lines.empty());
}

TEST(CartTotals, TextFormsOfSubtotalAndTotal)
{
    Cart cart;
    // An empty cart gives "0", not "0.00"; the two places come from the rounded line subtotals.
    EXPECT_EQ(cart.subtotal().to_string(), "0");
    EXPECT_EQ(cart.total().to_string(), "0");

    cart.add(std::string("tea"), "SMALL TEA", d("12"), 2);
    cart.add(std::string("lassi"), "LASSI", d("20"));
    cart.add(std::nullopt, "SAMOSA", d("7.125"));
    EXPECT_EQ(cart.lines[0].subtotal().to_string(), "24.00");
    EXPECT_EQ(cart.lines[2].subtotal().to_string(), "7.12") << "half to even";
    // 24.00 + 20.00 + 7.12 = 51.12.
    EXPECT_EQ(cart.subtotal().to_string(), "51.12");
    EXPECT_EQ(cart.total().to_string(), "51.12");

    cart.discount = d("1.12");
    EXPECT_EQ(cart.total().to_string(), "50.00");
    // A discount equal to the subtotal gives plain "0", and a larger one is held at "0" instead of
    // going negative.
    cart.discount = d("51.12");
    EXPECT_EQ(cart.total().to_string(), "0");
    cart.discount = d("80");
    EXPECT_EQ(cart.total().to_string(), "0");

    cart.clear();
    EXPECT_TRUE(cart.lines.empty());
    // Clearing must drop the discount too, or it would carry over to the next customer's bill.
    EXPECT_EQ(cart.discount.to_string(), "0");

    // Quantities past 32 bits (a stored line's, rebuilt for a reprint) stay whole.
    cart.add(std::string("tea"), "SMALL TEA", d("12"), 3'000'000'000LL);
    EXPECT_EQ(cart.lines[0].qty, 3'000'000'000LL);
    EXPECT_EQ(cart.lines[0].subtotal().to_string(), "36000000000.00");
}

TEST(GstBreakdown, SplitsTaxInclusiveAmounts)
{
    struct Case {
        const char *total, *rate, *taxable, *tax, *cgst, *sgst;
    };
    // For 20.00 at 5, 20 ÷ 1.05 rounds to 19.05 and leaves 0.95 tax. Half of that is 0.475, which
    // rounds to the even 0.48, and SGST takes the remaining 0.47. SGST is the remainder and not a
    // second rounded half, so the two always add up to the tax; with 0.57 the halves are 0.28 and
    // 0.29.
    const Case cases[] = {
        { "20.00", "5", "19.05", "0.95", "0.48", "0.47" },
        { "20", "5", "19.05", "0.95", "0.48", "0.47" },
        { "12.00", "5", "11.43", "0.57", "0.28", "0.29" },
        { "105.00", "5", "100.00", "5.00", "2.50", "2.50" },
        { "1.05", "5", "1.00", "0.05", "0.02", "0.03" },
        { "100.00", "18", "84.75", "15.25", "7.62", "7.63" },
        { "4.00", "5", "3.81", "0.19", "0.10", "0.09" },
        { "20.004", "5", "19.05", "0.95", "0.48", "0.47" },
        { "0.01", "5", "0.01", "0.00", "0.00", "0.00" },
        { "44", "12.5", "39.11", "4.89", "2.44", "2.45" },
        // No tax: zero or negative amount, zero or negative rate.
        { "0", "5", "0.00", "0.00", "0.00", "0.00" },
        { "0.004", "5", "0.00", "0.00", "0.00", "0.00" },
        { "-12", "5", "-12.00", "0.00", "0.00", "0.00" },
        { "12.345", "0", "12.34", "0.00", "0.00", "0.00" },
        { "12", "-5", "12.00", "0.00", "0.00", "0.00" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.total) + " @ " + c.rate);
        const auto split = gst_breakdown(d(c.total), d(c.rate));
        EXPECT_EQ(split.taxable.to_string(), c.taxable);
        EXPECT_EQ(split.tax.to_string(), c.tax);
        EXPECT_EQ(split.cgst.to_string(), c.cgst);
        EXPECT_EQ(split.sgst.to_string(), c.sgst);
        // IGST is the whole tax, an alternative to the CGST and SGST pair and not an addition to
        // it.
        EXPECT_EQ(split.igst.to_string(), c.tax);
    }
}

TEST(BillGstTax, SumsPerLineTaxWithTheLinesOwnRates)
{
    struct Case {
        const char *what;
        std::vector<CartLine> lines;
        const char *default_rate;
        const char *tax;
    };
    // Tax is rounded per line and then summed. Two lines of 2.00 at 5 give 0.10 each, so 0.20,
    // whereas 4.00 in one piece gives 0.19. Likewise 24.00 and 20.00 give 1.14 + 0.95 = 2.09.
    const Case cases[] = {
        { "no lines", {}, "5", "0.00" },
        { "default rate",
            { { std::string("tea"), "SMALL TEA", d("12"), 2 }, { std::nullopt, "LASSI", d("20") } }, "5",
            "2.09" },
        { "per line, not on the sum", { { std::nullopt, "A", d("2.00") }, { std::nullopt, "B", d("2.00") } },
            "5", "0.20" },
        { "rates 5 and 18",
            { { std::nullopt, "TEA", d("20"), 1, rate("5") },
                { std::nullopt, "COLA", d("100"), 1, rate("18") } },
            "0", "16.20" },
        { "own rate 0 adds nothing",
            { { std::nullopt, "WATER", d("20"), 1, rate("0") }, { std::nullopt, "TEA", d("20") } }, "5",
            "0.95" },
        { "default 0", { { std::nullopt, "TEA", d("20") } }, "0", "0.00" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bill_gst_tax(c.lines, d(c.default_rate)).to_string(), c.tax);
    }
}

TEST(BillGstReceiptRows, PerRateGroupsHighestFirst)
{
    // TEA takes the default of 5 and shares a group with CHIPS, since 5.000 is the same rate by
    // value. Their 40.00 holds 1.90 of tax, and the 100.00 of COLA at 18 holds 15.25.
    const std::vector<CartLine> mixed = {
        { std::nullopt, "TEA", d("20"), 1, std::nullopt },
        { std::nullopt, "COLA", d("50"), 2, rate("18") },
        { std::nullopt, "CHIPS", d("20"), 1, rate("5.000") },
    };
    struct Case {
        const char *what;
        std::vector<CartLine> lines;
        const char *receipt_template;
        const char *default_rate;
        int width;
        std::vector<std::string> rows;
    };
    // Here the lines of one rate are summed before the split, so two lines of 2 print 0.19 where
    // bill_gst_tax gives 0.20. Do not expect the rows to add up to the bill's tax exactly. Labels
    // stand left and amounts right, padded to the given width.
    const Case cases[] = {
        { "cgst/sgst at 32", mixed, "gst_cgst_sgst", "5", 32,
            { "GST @18.00%                15.25", "CGST @9.00%                 7.62",
                "SGST @9.00%                 7.63", "GST @5.00%                  1.90",
                "CGST @2.50%                 0.95", "SGST @2.50%                 0.95" } },
        { "igst at 32", mixed, "gst_igst", "5", 32,
            { "GST @18.00%                15.25", "IGST @18.00%               15.25",
                "GST @5.00%                  1.90", "IGST @5.00%                 1.90" } },
        { "simple", mixed, "simple", "5", 32, {} },
        { "other gst template splits in halves", { { std::nullopt, "TEA", d("44") } }, "gst", "12.5", 48,
            { "GST @12.50%                                 4.89",
                "CGST @6.25%                                 2.44",
                "SGST @6.25%                                 2.45" } },
        { "per rate on the sum", { { std::nullopt, "A", d("2") }, { std::nullopt, "B", d("2") } }, "gst_igst",
            "5", 32, { "GST @5.00%                  0.19", "IGST @5.00%                 0.19" } },
        { "zero base still prints", { { std::nullopt, "FREE", d("0") } }, "gst_igst", "5", 32,
            { "GST @5.00%                  0.00", "IGST @5.00%                 0.00" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bill_gst_receipt_rows(c.lines, d(c.default_rate), c.receipt_template, c.width), c.rows);
    }
}

TEST(GstBreakdown, SplitsAsTheDivisionByOnePlusTheRateDoes)
{
    // The split as first written: total ÷ (1 + rate ÷ 100), the tax halved by division. Every
    // paisa up to ₹20, every 37th up to ₹300 and a few large amounts, at the rates shops use and odd ones.
    const std::vector<Decimal> rates = { Decimal::parse("0.25"), Decimal(3), Decimal(5),
        Decimal::parse("7.5"), Decimal(12), Decimal::parse("12.50"), Decimal(18), Decimal(28) };
    std::vector<Decimal> amounts;
    // The step changes once paise reaches 2000, which gives 2756 amounts, plus the three large
    // ones below. Over eight rates that makes 22072 comparisons.
    for (int paise = 1; paise <= 30000; paise += paise < 2000 ? 1 : 37)
        amounts.push_back(Decimal(paise, -2));
    for (const char *large : { "99999.99", "1234567.89", "100000000.05" })
        amounts.push_back(Decimal::parse(large));
    for (const Decimal &rate : rates) {
        for (const Decimal &amount : amounts) {
            const Decimal taxable = (amount / (Decimal(1) + rate / Decimal(100))).quantize(2);
            // An odd tax in paise halves to a tie, for example 0.95 to 0.475, so this also checks
            // that ties go to the even digit.
            const Decimal cgst = ((amount - taxable) / Decimal(2)).quantize(2);
            const auto split = gst_breakdown(amount, rate);
            // ASSERT stops at the first mismatch, where EXPECT could print thousands. The texts
            // are compared, so the number of places has to agree as well as the value.
            ASSERT_EQ(split.taxable.to_string(), taxable.to_string())
                << amount.to_string() << " @ " << rate.to_string();
            ASSERT_EQ(split.cgst.to_string(), cgst.to_string())
                << amount.to_string() << " @ " << rate.to_string();
        }
    }
}
