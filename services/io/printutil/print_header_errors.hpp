#pragma once

// Message ids of the header line above a displayed array: one class per key
// of the catalog component "ORVANE:services:printmat". Keys ending in
// "NoHyperlink" are the texts of their twins without hyperlinks, for output
// that does not show them.

#include <string>
#include <utility>
#include <vector>

#include <fl/i18n/MessageCatalog.hpp>
#include <resource_core/BaseMsgID.hpp>

namespace ORVANE::services::printmat {

inline constexpr char kHeaderComponent[] = "ORVANE:services:printmat";

// The argument list of a header id: room for exactly its texts, each copied once.
template <class... Texts>
std::vector<resource_core::MsgArg> headerArgs(const Texts&... texts) {
    std::vector<resource_core::MsgArg> args;
    args.reserve(sizeof...(Texts));
    (args.emplace_back(std::in_place_type<std::u16string>, texts), ...);
    return args;
}

// Keys that take one text: the count of non-zeros, or the class text.
#define KQ_HEADER_MESSAGE_1(Key)                                                  \
    struct Key : resource_core::BaseMsgID {                                       \
        explicit Key(const std::u16string& text)                                  \
            : BaseMsgID(kHeaderComponent, #Key, headerArgs(text)) {}               \
    };
// Keys that take the size text and the class text, in that order.
#define KQ_HEADER_MESSAGE_2(Key)                                                            \
    struct Key : resource_core::BaseMsgID {                                                 \
        Key(const std::u16string& size, const std::u16string& className)                    \
            : BaseMsgID(kHeaderComponent, #Key, headerArgs(size, className)) {}             \
    };
#define KQ_HEADER_MESSAGE_2_TWIN(Key) \
    KQ_HEADER_MESSAGE_2(Key)          \
    KQ_HEADER_MESSAGE_2(Key##NoHyperlink)
#define KQ_HEADER_MESSAGE_1_TWIN(Key) \
    KQ_HEADER_MESSAGE_1(Key)          \
    KQ_HEADER_MESSAGE_1(Key##NoHyperlink)

KQ_HEADER_MESSAGE_1(OneNonzero)
KQ_HEADER_MESSAGE_1(PluralNonzeros)
KQ_HEADER_MESSAGE_2(Array)
KQ_HEADER_MESSAGE_2(ColumnVector)
KQ_HEADER_MESSAGE_2(RowVector)
KQ_HEADER_MESSAGE_2(Matrix)
KQ_HEADER_MESSAGE_2(EmptyArray)
KQ_HEADER_MESSAGE_2(EmptyColumnVector)
KQ_HEADER_MESSAGE_2(EmptyRowVector)
KQ_HEADER_MESSAGE_2(EmptyMatrix)
KQ_HEADER_MESSAGE_2_TWIN(EmptyComplexArray)
KQ_HEADER_MESSAGE_2_TWIN(EmptyComplexColumnVector)
KQ_HEADER_MESSAGE_2_TWIN(EmptyComplexRowVector)
KQ_HEADER_MESSAGE_2_TWIN(EmptyComplexMatrix)
KQ_HEADER_MESSAGE_2_TWIN(EmptySparseArray)
KQ_HEADER_MESSAGE_2_TWIN(EmptySparseColumnVector)
KQ_HEADER_MESSAGE_2_TWIN(EmptySparseRowVector)
KQ_HEADER_MESSAGE_2_TWIN(EmptySparseMatrix)
KQ_HEADER_MESSAGE_2_TWIN(EmptySparseComplexColumnVector)
KQ_HEADER_MESSAGE_2_TWIN(EmptySparseComplexRowVector)
KQ_HEADER_MESSAGE_2_TWIN(EmptySparseComplexMatrix)
KQ_HEADER_MESSAGE_1_TWIN(SparseNumericScalar)
KQ_HEADER_MESSAGE_2_TWIN(SparseNumericColumnVector)
KQ_HEADER_MESSAGE_2_TWIN(SparseNumericRowVector)
KQ_HEADER_MESSAGE_2_TWIN(SparseNumericMatrix)
KQ_HEADER_MESSAGE_1_TWIN(SparseComplexScalar)
KQ_HEADER_MESSAGE_2_TWIN(SparseComplexColumnVector)
KQ_HEADER_MESSAGE_2_TWIN(SparseComplexRowVector)
KQ_HEADER_MESSAGE_2_TWIN(SparseComplexMatrix)
KQ_HEADER_MESSAGE_1_TWIN(SparseLogicalScalar)
KQ_HEADER_MESSAGE_2_TWIN(SparseLogicalVector)

#undef KQ_HEADER_MESSAGE_1
#undef KQ_HEADER_MESSAGE_2
#undef KQ_HEADER_MESSAGE_1_TWIN
#undef KQ_HEADER_MESSAGE_2_TWIN

// The localized text of a header message, built afresh in the global locale.
template <class Key, class... Texts>
std::u16string getHeaderMessage(const Texts&... texts) {
    return fl::i18n::MessageCatalog::get_message(Key(texts...));
}

}  // namespace ORVANE::services::printmat
