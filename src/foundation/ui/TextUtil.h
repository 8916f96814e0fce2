#pragma once
// Translated texts in the text fields of designed assets: TextUtil translates a key,
// remembers key and parameters per field (applyAllTexts puts every remembered text in
// again after a change of language), shrinks the font until the text fits, centres it
// vertically on request, and, while the user language is written right to left, shows
// the text in a right-to-left replacement over the field, in the Arabic-script font: the
// field stops drawing its own text, and the replacement follows the field (shown,
// hidden, moved, faded or removed with it). Fitting measures the replacement's text.
// Also a few small text utilities.
//
// Text settings are a record {verticalCenter, upperCase}, both false when absent.
// Every registry here holds its fields weakly: an entry never keeps a field alive.
#include <memory>
#include <string>
#include <string_view>

#include "platform/text/TextField.h"
#include "platform/core/Value.h"

namespace zolkavra {

class TextUtilReplacement;

class TextUtil {
public:
    // The font of every right-to-left text (it covers the Arabic and Persian scripts).
    static constexpr const char* RTL_FONT = "DejaVu Sans";
    // Nothing shrinks below this size (points), and a field designed at it or below never shrinks.
    static constexpr double MIN_AUTO_SIZE = 18;

    using TextFieldPtr = std::shared_ptr<platform::TextField>;

    // Shows the translation of textId as plain text.
    static void setText(const TextFieldPtr& tf, std::string_view textId, const Value& textParams = nullptr,
                        const Value& settings = nullptr);
    // Shows it as HTML (the translation's BBCode has become HTML; parameters are escaped).
    static void setHtmlText(const TextFieldPtr& tf, std::string_view textId, const Value& textParams = nullptr,
                            const Value& settings = nullptr);
    // Puts every remembered text in again: first the plain ones, then the HTML ones.
    static void applyAllTexts();

    // Fits the font size to the text, starting from the designed size and y.
    static void autoSizeText(const TextFieldPtr& tf, bool verticalCenter = false, bool resetBefore = true,
                             bool avoidCuts = false);
    // Moves the field down by (field height - text height - 4) / 2.
    static void verticalCenterText(const TextFieldPtr& tf, bool resetBefore = true);
    // The first call notes the field's font size and y; later calls restore them.
    static void resetTfProps(const TextFieldPtr& tf);

    // The empty text for the empty key, else the translation.
    static std::string translate(std::string_view textId, const Value& textParams = nullptr);
    // Drops a leading "$", blanks and double quotes around the content and a final ";";
    // a text with a line break inside comes back unchanged.
    static std::string trim(const std::string& str);
    // Characters (code points) of a UTF-8 text, not bytes: a Persian letter is two bytes.
    static int countChars(std::string_view text);
    // The text cut after at most n characters, never inside one.
    static std::string firstChars(const std::string& text, int n);
    // The text padded to maxChars characters with copies of motif, one copy per missing
    // character, in front (or behind); a text that long or longer comes back unchanged.
    static std::string fillText(const std::string& text, int maxChars, const std::string& motif = " ",
                                bool motifBeforeText = true);
    // A duration in seconds as a translated text: "duration.seconds" ... "duration.days";
    // below zero counts as zero.
    static std::string getPrettyDuration(double time);
    // A blank before a final "!" or "?" becomes "&nbsp;".
    static std::string unbreakExclamationMark(const std::string& text);

    // The right-to-left replacement standing over a field, or null.
    static std::shared_ptr<TextUtilReplacement> replacementOf(const platform::TextField* tf);

private:
    static void putText(const TextFieldPtr& tf, const std::string& text, bool html);
    static void apply(const TextFieldPtr& tf, std::string_view textId, const Value& textParams,
                      const Value& settings, bool html);
    // The field left its parent or the stage: its replacement goes.
    static void onFieldRemoved(platform::Event& e);
    static void dropReplacement(platform::TextField& tf);
    static void onFieldChanged(platform::Event& e);
};

}  // namespace zolkavra
