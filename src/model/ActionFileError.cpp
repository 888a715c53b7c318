/*
 * Builds the refusals of an action file, pairing a kind that code can test with the sentence to
 * show.
 */
#include "model/ActionFileError.h"

using namespace Qt::Literals::StringLiterals;

ActionFileError ActionFileError::invalid(const QString &validationMessage)
{
    return {Kind::Invalid, validationMessage};
}

ActionFileError ActionFileError::tooLarge()
{
    return {Kind::TooLarge, u"指令配置文件超过 2 MB。"_s};
}

ActionFileError ActionFileError::unsupported()
{
    return {Kind::Unsupported, u"此文件使用了不支持的指令配置格式或版本。"_s};
}
