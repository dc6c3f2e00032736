// The tree of the engine: entering and leaving the XML representation, and
// the XML and HTML families, which change inner texts, tag names and
// attributes of the tree's nodes.
#include "textengine/engine/KOBMorphexObjects.h"

bool TMorphexObj::EnterXML() {
  DocDOM.LoadFromText(CurrentText);
  TextMode = tmXML;
  FXMLEmpty = DocDOM.Document->Children.empty();
  // A text without a node is kept as it is, so that leaving the tree gives
  // it back instead of the empty tree's text.
  if (FXMLEmpty) return false;
  CurrentText.clear();
  return true;
}

void TMorphexObj::LeaveXML() {
  if (!FXMLEmpty) CurrentText = DocDOM.GetText();
  FXMLEmpty = false;
  DocDOM.Clear();
}

void TMorphexObj::RunXMLSteps() {}
