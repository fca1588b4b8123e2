/* Member numbers shared by the type library source and the objects that
   answer them. One number per member name, whatever the class. Plain
   #defines only: the IDL compiler's preprocessor reads this file too. */
#ifndef SAPGUI_STANDIN_DISPIDS_H
#define SAPGUI_STANDIN_DISPIDS_H

/* 0 is the Automation DISPID_VALUE, the member used when a caller invokes an object without naming
   one. Since each number belongs to one name across all classes, a new name needs a number not yet
   listed here. The type library and the objects both read this file, so they stay in step. */
#define SG_DISPID_ITEM                 0
#define SG_DISPID_ID                   1
#define SG_DISPID_TYPE                 2
#define SG_DISPID_TYPEASNUMBER         3
#define SG_DISPID_NAME                 4
#define SG_DISPID_CHILDREN             5
#define SG_DISPID_FINDBYID             6
#define SG_DISPID_SUBTYPE              7
#define SG_DISPID_TEXT                 8
#define SG_DISPID_TOOLTIP              9
#define SG_DISPID_DEFAULTTOOLTIP      10
#define SG_DISPID_ICONNAME            11
#define SG_DISPID_KEY                 12
#define SG_DISPID_SCREENLEFT          13
#define SG_DISPID_SCREENTOP           14
#define SG_DISPID_LEFT                15
#define SG_DISPID_TOP                 16
#define SG_DISPID_WIDTH               17
#define SG_DISPID_HEIGHT              18
#define SG_DISPID_HANDLE              19
#define SG_DISPID_CHANGEABLE          20
#define SG_DISPID_CONTAINERTYPE       21
#define SG_DISPID_VISUALIZE           22
#define SG_DISPID_DUMPSTATE           23
/* Numbers jump here from 23 to 30 and later skip again. The values in the gaps belong to no name
   in this file. */
#define SG_DISPID_GETSCRIPTINGENGINE  30
#define SG_DISPID_CONNECTIONS         31
#define SG_DISPID_MAJORVERSION        32
#define SG_DISPID_MINORVERSION        33
#define SG_DISPID_HISTORYENABLED      34
#define SG_DISPID_SESSIONS            40
#define SG_DISPID_DESCRIPTION         41
#define SG_DISPID_DISABLEDBYSERVER    42
#define SG_DISPID_BUSY                50
#define SG_DISPID_INFO                51
#define SG_DISPID_SYSTEMNAME          60
#define SG_DISPID_CLIENT              61
#define SG_DISPID_USER                62
#define SG_DISPID_LANGUAGE            63
#define SG_DISPID_PROGRAM             64
#define SG_DISPID_TRANSACTION         65
#define SG_DISPID_APPLICATIONSERVER   66
#define SG_DISPID_MESSAGESERVER       67
#define SG_DISPID_GROUP               68
#define SG_DISPID_SESSIONNUMBER       69
#define SG_DISPID_SCREENNUMBER        70
#define SG_DISPID_ISLOWSPEEDCONNECTION 71
#define SG_DISPID_SYSTEMNUMBER        72
/* The last block ends at 82. No value repeats anywhere above, so mapping a number back to its
   member name never has two answers. */
#define SG_DISPID_COUNT               80
#define SG_DISPID_LENGTH              81
#define SG_DISPID_ELEMENTAT           82

#endif
