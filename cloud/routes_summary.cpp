// The owner's live sales summary.

#include "exchange.h"
#include "sales_summary.h"

namespace brewnest::cloud {

namespace {

// An absent period means today, while a present but empty one is refused.
void summary(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    ex.require(shop_id, Permission::Summary);
    const std::string period = ex.req.has_param("period") ? ex.req.get_param_value("period") : "today";
    // sales_summary would treat an unknown word as today, so only the three exact words may pass.
    if (period != "today" && period != "yesterday" && period != "week")
        throw Refusal(422,
            json::array({ { { "type", "enum" }, { "loc", { "query", "period" } },
                { "msg", "Input should be 'today', 'yesterday' or 'week'" } } }));
    // Clock and figures use the same read, and the present instant is taken once for both.
    ex.reply(200, ex.store.read([&](Database &db) {
        return sales_summary(db, shop_id, period, shop_clock(db, shop_id, QDateTime::currentDateTimeUtc()));
    }));
}

} // namespace

void add_summary_routes(Router &router)
{
    router.get("/api/v1/owner/shops/([^/]+)/summary", summary);
}

} // namespace brewnest::cloud
