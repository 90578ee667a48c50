<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:param name="mode" select="'Client'"/>
  <xsl:template name="infos">
    <XML_InfosGenerales>
      <application>fuzz</application>
      <formatSortie>2</formatSortie>
      <typeFichier>1</typeFichier>
      <version>1.0</version>
    </XML_InfosGenerales>
  </xsl:template>
  <xsl:template match="/">
    <html>
      <head><title>@T2</title></head>
      <body>
        <img src="logo.png" alt="@P1"/>
        <p class="{$mode}">@O3</p>
        <xsl:for-each select="//*">
          <div title="{name()}"><xsl:value-of select="text()"/><xsl:for-each select="@*"> <xsl:value-of select="."/></xsl:for-each></div>
        </xsl:for-each>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
