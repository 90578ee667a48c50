<?xml version="1.0" encoding="UTF-8"?>
<!-- Maintenance log (type 20, version 2.1) as an HTML page: output format 1. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes" doctype-system="about:legacy-compat"/>
  <xsl:param name="mode" select="'Client'"/>

  <orv:infos xmlns:orv="urn:orvane:template">
    <XML_InfosGenerales>
      <application>Orvane demo</application>
      <formatSortie>1</formatSortie>
      <typeFichier>20</typeFichier>
      <version>2.1</version>
    </XML_InfosGenerales>
  </orv:infos>

  <xsl:template match="/MaintenanceLog">
    <html>
      <head>
        <title><xsl:value-of select="Title"/></title>
        <style>
          body { font-family: Georgia, "Times New Roman", serif; margin: 2em auto; max-width: 40em; color: #2d2a26; }
          h1 { border-bottom: 2px solid #b5651d; padding-bottom: .3em; }
          ol { padding-left: 1.2em; }
          li { margin: .6em 0; }
          .when { color: #b5651d; font-weight: bold; }
          .who { color: #6b645c; font-size: .9em; }
        </style>
      </head>
      <body>
        <h1><xsl:value-of select="Title"/> &#8212; <xsl:value-of select="Building"/></h1>
        <ol>
          <xsl:for-each select="Entry">
            <li>
              <span class="when"><xsl:value-of select="@date"/></span>
              <xsl:text> </xsl:text><xsl:value-of select="Task"/>
              <xsl:text> </xsl:text><span class="who">(<span>@P124</span>: <xsl:value-of select="@technician"/>,
              <xsl:value-of select="@hours"/> h)</span>
            </li>
          </xsl:for-each>
        </ol>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
