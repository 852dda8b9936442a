/*
 * Estimates a run's total and remaining time from the share done and the seconds spent, then
 * formats durations for the dialog. Each update() derives a raw total as elapsed / fraction and
 * blends it into smoothed_total_ with weight sqrt(fraction). The total and the remaining time are
 * reported only once the share done exceeds least_telling_fraction. duration_text() writes a known
 * duration as H:MM:SS and shows the estimating text for an unknown one.
 */
#include "talvora/gui/progress/time_estimate.hpp"

#include "talvora/localisation/translate.hpp"

#include <cmath>
#include <cwchar>

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message estimating{{.sorvane = 179}, L"Estimating ..."};

// Below this share done, the estimates are not shown.
constexpr double least_telling_fraction = 0.1;

} // namespace

time_figures time_estimate::update(double fraction_done, long elapsed_seconds) {
    // Example: 30 s at a quarter done gives a raw total of 120 s. Nothing done yet gives 0.
    long const raw_total =
        fraction_done > 0 ? static_cast<long>(static_cast<double>(elapsed_seconds) / fraction_done)
                          : 0;
    // The first nonzero raw total seeds the smoothed value, so the blend does not start from 0.
    if (smoothed_total_ == 0)
        smoothed_total_ = raw_total;
    double const weight = std::sqrt(fraction_done);
    // Example: a smoothed total of 100 and a raw total of 120 at fraction 0.25 use weight 0.5,
    // which gives 110.
    smoothed_total_ = static_cast<long>((1 - weight) * static_cast<double>(smoothed_total_) +
                                        weight * static_cast<double>(raw_total));

    time_figures figures;
    figures.elapsed = elapsed_seconds;
    // At 10% done or less, remaining and total stay empty and show as the estimating text.
    if (fraction_done > least_telling_fraction) {
        figures.total = smoothed_total_;
        figures.remaining =
            static_cast<long>((1 - fraction_done) * static_cast<double>(smoothed_total_));
    }
    return figures;
}

std::wstring duration_text(std::optional<long> seconds) {
    // A negative duration is shown like an unknown one.
    if (!seconds || *seconds < 0)
        return localisation::translate(estimating);
    auto const value = static_cast<unsigned long>(*seconds);
    wchar_t text[64];
    // Example: 3725 s gives "1:02:05"; hours are not wrapped at 24.
    std::swprintf(text, std::size(text), L"%lu:%02lu:%02lu", value / 3600, value / 60 % 60,
                  value % 60);
    return text;
}

} // namespace talvora::gui
