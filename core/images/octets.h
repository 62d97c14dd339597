#pragma once
// Lecture des balises SVG, partagée par les remplaçants et l'allègement des
// pages.
namespace merivo::images::octets {

// Un blanc de XML.
inline bool estBlanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace merivo::images::octets
