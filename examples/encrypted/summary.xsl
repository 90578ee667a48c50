<?xml version="1.0" encoding="UTF-8"?>
<!-- A one-page summary of a quotation project, customer and prices. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>
  <xsl:template match="/Project">
    <html>
      <head><title><xsl:value-of select="Title"/></title></head>
      <body>
        <h1><xsl:value-of select="Title"/></h1>
        <p><xsl:value-of select="Customer/Name"/>, <xsl:value-of select="Customer/City"/></p>
        <table>
          <xsl:for-each select="Prices/Item">
            <tr><td><xsl:value-of select="@label"/></td><td><xsl:value-of select="."/></td></tr>
          </xsl:for-each>
        </table>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
